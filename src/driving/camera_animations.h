#pragma once
// The camera's poses over the player car's surface: "Road" while on a road, "Jump" from
// the touch of a ramp until the car is back on the ground. Needs an Animator on the same
// object (its states hold the poses) and the player's train component, which keeps the
// car's surface flags.
#include "platform/anim/anim.h"
#include "platform/core/world.h"

namespace game {

class CameraAnimations : public convoy::Component {
public:
    convoy::Ref<convoy::Animator> _anim;

    static void describe(convoy::TypeBuilder<CameraAnimations>& t);

    void onCreate() override;
    void onFrame() override;
};

}  // namespace game
