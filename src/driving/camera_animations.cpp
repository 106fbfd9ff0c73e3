// Each frame: "Road" follows the road flag; "Jump" is set by a ramp and cleared only by the
// ground, so a landing on a road keeps the jump pose.
#include "driving/camera_animations.h"

#include "train/player_actions.h"

using namespace convoy;

namespace game {

void CameraAnimations::describe(TypeBuilder<CameraAnimations>& t) {
    t.name("CameraAnimations").field("_anim", &CameraAnimations::_anim);
}

void CameraAnimations::onCreate() { _anim = getComponent<Animator>(); }

void CameraAnimations::onFrame() {
    Animator* anim = _anim.get();
    PlayerActions* player = PlayerActions::instance.get();
    if (!anim || !player) return;
    anim->setBool("Road", player->isRoad);
    if (player->isRamp) anim->setBool("Jump", true);
    if (player->isGround) anim->setBool("Jump", false);
}

}  // namespace game
