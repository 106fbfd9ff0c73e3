// The garage's component types, added to the registry the scene loader reads.
#include "garage/register_garage.h"

#include "garage/car_progress.h"

namespace game {

void registerGarageTypes() {
    auto& r = convoy::TypeRegistry::instance();
    r.add<CarProgress>();
}

}  // namespace game
