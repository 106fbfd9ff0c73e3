#include "driving/wheel_trail.h"

#include "game/game_manager.h"
#include "game/tags.h"
#include "platform/core/contact.h"
#include "train/player_actions.h"

using namespace convoy;

namespace game {

void WheelTrail::describe(TypeBuilder<WheelTrail>& t) {
    t.name("WheelTrail")
        .field("isRamp", &WheelTrail::isRamp)
        .field("isGround", &WheelTrail::isGround)
        .field("isStone", &WheelTrail::isStone)
        .field("isRoad", &WheelTrail::isRoad)
        .field("_trails", &WheelTrail::_trails)
        .field("_particle", &WheelTrail::_particle);
}

void WheelTrail::CarColliding(const Contact& c) {
    GameManager* gm = GameManager::instance.get();
    if (!gm || !gm->IsPlaying()) return;
    const GameObject* other = c.other.get();
    if (!other) return;
    const TagId tag = other->tagId();
    isGround = tag == tags::Ground;
    isRamp = tag == tags::Ramp;
    isStone = tag == tags::Stone;
    isRoad = tag == tags::Road;
}

void WheelTrail::GroundChecking() {
    // Its presence marks this as the player's car; other cars must not overwrite the shared
    // instance.
    if (!getComponent<PlayerActions>()) return;
    PlayerActions* pa = PlayerActions::instance.get();
    if (!pa) return;
    pa->isGround = isGround;
    pa->isRamp = isRamp;
    pa->isRoad = isRoad;
}

void WheelTrail::TrailController() {
    for (const Ref<TrailRenderer>& r : _trails) {
        if (TrailRenderer* trail = r.get()) trail->emitting = isGround;
    }
    for (const Ref<ParticleSystem>& r : _particle) {
        ParticleSystem* p = r.get();
        if (!p) continue;
        // Acts only on a change, so dust already playing isn't started again each frame.
        if (isGround && !p->isPlaying()) p->play();
        else if (!isGround && p->isPlaying()) p->stop();
    }
}

}  // namespace game
