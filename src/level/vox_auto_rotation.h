#pragma once
// A decoration that turns about one of its local axes, or about all three at once.
#include "platform/core/world.h"

namespace game {

class vox_AutoRotation : public convoy::Component {
public:
    float rotationSpeed = 50.0f;  // degrees per second
    bool isMultyAxis = false;
    bool xAxis = false;
    bool yAxis = false;
    bool zAxis = true;

    static void describe(convoy::TypeBuilder<vox_AutoRotation>& t);

    void onFrame() override;
};

}  // namespace game
