#include "train/register_train.h"

#include "train/enemy_actions.h"
#include "train/player_actions.h"
#include "train/trailer_actions.h"

namespace game {

void registerTrainTypes() {
    auto& r = convoy::TypeRegistry::instance();
    r.add<TrailerActions>();
    r.add<PlayerActions>();
    r.add<EnemyActions>();
}

}  // namespace game
