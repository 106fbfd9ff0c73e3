#pragma once
// The assembly point open right now, whichever of the two sequencers the level uses: the
// ordered one (PointSpawnerManual) when present, else the random one (PointSpawner).
#include "platform/core/handle.h"

namespace convoy {
class GameObject;
}

namespace game {

convoy::Ref<convoy::GameObject> openAssemblyPoint();

}  // namespace game
