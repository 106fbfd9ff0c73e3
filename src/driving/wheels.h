#pragma once
// Visible wheels that follow their physical wheels, the wheels' sub-stepping, and the wheel
// set that belongs to the selected car model.
#include "platform/core/world.h"
#include "platform/physics/physics.h"

namespace game {

class CarWheel : public convoy::Component {
public:
    convoy::Ref<convoy::WheelCollider> targetWheel;

    static void describe(convoy::TypeBuilder<CarWheel>& t);
    void onFrame() override;

private:
    convoy::Vec3 position_{};
    convoy::Quat rotation_{};
};

class WheelColliderOptions : public convoy::Component {
public:
    float param1 = 5.0f;
    int32_t param2 = 12;
    int32_t param3 = 15;

    static void describe(convoy::TypeBuilder<WheelColliderOptions>& t);
    void onCreate() override;
};

class WheelSelect : public convoy::Component {
public:
    convoy::List<convoy::Ref<convoy::GameObject>> wheelModels;

    static void describe(convoy::TypeBuilder<WheelSelect>& t);
    void onFrame() override;
};

}  // namespace game
