#pragma once
// A decoration that spins about its z axis (in world Euler terms), and stands still while
// the trailer it rides on is loose.
#include "platform/core/world.h"

namespace game {

class AutoRotation : public convoy::Component {
public:
    float rotationSpeed = 2.0f;  // degrees per second
    convoy::Ref<convoy::GameObject> parentObject;

    static void describe(convoy::TypeBuilder<AutoRotation>& t);

    void onFrame() override;
};

}  // namespace game
