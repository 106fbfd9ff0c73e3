// Trains, passengers and rival drivers ask here for the open point, so a level may use
// either sequencer; each sequencer keeps its own static instance.
#include "level/open_point.h"

#include "level/point_spawner.h"
#include "level/point_spawner_manual.h"

namespace game {

convoy::Ref<convoy::GameObject> openAssemblyPoint() {
    if (PointSpawnerManual* seq = PointSpawnerManual::instance.get()) return seq->currentAssemblyPoint;
    if (PointSpawner* random = PointSpawner::instance.get()) return random->currentAssemblyPoint;
    return {};
}

}  // namespace game
