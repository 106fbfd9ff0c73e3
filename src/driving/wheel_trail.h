#pragma once
// Which surface a car touches, and its tyre trails and dust while it is on the ground.
#include "platform/core/world.h"
#include "platform/render/effects.h"

namespace game {

class WheelTrail : public convoy::Component {
public:
    bool isRamp = false;
    bool isGround = true;
    bool isStone = true;
    bool isRoad = false;
    convoy::List<convoy::Ref<convoy::TrailRenderer>> _trails;
    convoy::List<convoy::Ref<convoy::ParticleSystem>> _particle;

    static void describe(convoy::TypeBuilder<WheelTrail>& t);

    void onPhysicsTick() override { GroundChecking(); }
    void onFrame() override { TrailController(); }
    void onContactStay(const convoy::Contact& c) override { CarColliding(c); }

    // The last contact report of a step decides all four flags (only while the level is played).
    void CarColliding(const convoy::Contact& c);
    // Relays the player car's flags to its train component.
    void GroundChecking();
    // Trails emit and dust plays exactly while on the ground.
    void TrailController();
};

}  // namespace game
