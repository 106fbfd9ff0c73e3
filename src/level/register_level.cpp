#include "level/register_level.h"

#include "level/assembly_point.h"
#include "level/passenger.h"
#include "level/point_spawner_manual.h"

namespace game {

void registerLevelTypes() {
    auto& r = convoy::TypeRegistry::instance();
    r.add<AssemblyPoint>();
    r.add<PointSpawnerManual>();
    r.add<Passenger>();
}

}  // namespace game
