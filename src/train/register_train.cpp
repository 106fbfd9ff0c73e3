#include "train/register_train.h"

#include "game/game_manager.h"
#include "train/delivery_pops.h"
#include "train/emoji_pop.h"
#include "train/enemy_actions.h"
#include "train/multy_barrier.h"
#include "train/player_actions.h"
#include "train/trailer_actions.h"
#include "train/trailer_paint.h"

namespace game {

void registerTrainTypes() {
    auto& r = convoy::TypeRegistry::instance();
    r.add<TrailerActions>();
    r.add<PlayerActions>();
    r.add<EnemyActions>();
    r.add<TrailerPaint>();
    r.add<EmojiPop>();
    r.add<MultyBarrier>();
    r.add<DeliveryPops>();
    GameManager::playerTrainCarModels = [] {
        PlayerActions* pa = PlayerActions::instance.get();
        return pa ? &pa->CarModels : nullptr;
    };
}

}  // namespace game
