// CarGarageAnim: one write when the scene starts, nothing on the frame tick.
#include "garage/car_garage_anim.h"

#include "game/game_manager.h"

using namespace convoy;

namespace game {

void CarGarageAnim::describe(TypeBuilder<CarGarageAnim>& t) {
    t.name("CarGarageAnim").field("anim", &CarGarageAnim::anim);
}

void CarGarageAnim::onCreate() { anim = getComponent<Animator>(); }

void CarGarageAnim::onStart() {
    const GameManager* gm = GameManager::instance.get();
    if (Animator* a = anim.get(); a && gm) a->setBool("IsRotate", gm->IsPlatformRotate());
}

}  // namespace game
