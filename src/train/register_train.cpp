#include "train/register_train.h"

#include "train/emoji_pop.h"
#include "train/enemy_actions.h"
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
}

}  // namespace game
