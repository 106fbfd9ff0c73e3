#include "driving/register_driving.h"

#include "driving/autoplay.h"
#include "driving/camera_animations.h"
#include "driving/camera_follow.h"
#include "driving/enemy_ai.h"
#include "driving/player_controller.h"
#include "driving/steering_text.h"
#include "driving/wheel_trail.h"
#include "driving/wheels.h"

namespace game {

void registerDrivingTypes() {
    auto& r = convoy::TypeRegistry::instance();
    r.add<WheelTrail>();
    r.add<CarWheel>();
    r.add<WheelColliderOptions>();
    r.add<WheelSelect>();
    r.add<PlayerController>();
    r.add<EnemyAI>();
    r.add<CameraFollow>();
    r.add<CameraAnimations>();
    r.add<SteeringText>();
    convoy::app::setAutoplayDriverFactory([] { return std::make_unique<Autoplay>(); });
}

}  // namespace game
