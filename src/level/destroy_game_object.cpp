// The destruction is measured in scaled time, like every delay of the game.
#include "level/destroy_game_object.h"

namespace game {

void DestroyGameObject::describe(convoy::TypeBuilder<DestroyGameObject>& t) {
    t.name("DestroyGameObject").field("destroyTime", &DestroyGameObject::destroyTime);
}

}  // namespace game
