#include "driving/player_controller.h"

#include <cmath>

#include "driving/car_steps.h"
#include "driving/wheel_trail.h"
#include "game/tags.h"
#include "platform/app/hooks.h"
#include "platform/core/contact.h"
#include "platform/core/input.h"
#include "train/player_actions.h"

using namespace convoy;

namespace game {

namespace cs = carsteps;

void PlayerController::describe(TypeBuilder<PlayerController>& t) {
    t.name("PlayerController")
        .field("isMobileController", &PlayerController::isMobileController)
        .field("_handle", &PlayerController::_handle)
        .field("_maxAngle", &PlayerController::_maxAngle)
        .field("moveSpeed", &PlayerController::moveSpeed)
        .field("_constantSpeed", &PlayerController::_constantSpeed)
        .field("rampSpeed", &PlayerController::rampSpeed)
        .field("roadSpeed", &PlayerController::roadSpeed)
        .field("_targetRotation", &PlayerController::_targetRotation)
        .field("_turningRate", &PlayerController::_turningRate)
        .field("_joystickFloating", &PlayerController::_joystickFloating)
        .field("_joystickVariable", &PlayerController::_joystickVariable)
        .field("_isContactMapBound", &PlayerController::_isContactMapBound)
        .field("_isContactObstacle", &PlayerController::_isContactObstacle)
        .field("sensorLength", &PlayerController::sensorLength)
        .field("frontSensorPosition", &PlayerController::frontSensorPosition)
        .field("frontSensorAngle", &PlayerController::frontSensorAngle)
        .field("isFrontCenterSensor", &PlayerController::isFrontCenterSensor)
        .field("isAngleLeftSensor", &PlayerController::isAngleLeftSensor)
        .field("isAngleRightSensor", &PlayerController::isAngleRightSensor)
        .field("isFrontObstacleSensor", &PlayerController::isFrontObstacleSensor)
        .field("isObstacle", &PlayerController::isObstacle)
        .field("isMapBoundary", &PlayerController::isMapBoundary)
        .field("isOtherPlayer", &PlayerController::isOtherPlayer)
        .field("isShieldEnemy", &PlayerController::isShieldEnemy)
        .field("leftWheel", &PlayerController::leftWheel)
        .field("rightWheel", &PlayerController::rightWheel);
}

// A car without a WheelTrail counts as on no surface, so it drives at _constantSpeed.
bool PlayerController::surfaceGround() const {
    const WheelTrail* w = getComponent<WheelTrail>();
    return w && w->isGround;
}
bool PlayerController::surfaceRamp() const {
    const WheelTrail* w = getComponent<WheelTrail>();
    return w && w->isRamp;
}
bool PlayerController::surfaceRoad() const {
    const WheelTrail* w = getComponent<WheelTrail>();
    return w && w->isRoad;
}

void PlayerController::onCreate() {
    if (app::runInfo().keyboardSteering) isMobileController = false;
    // The handle only shows what A and D do; joystick play draws no such square.
    if (GameObject* handle = _handle.get()) handle->setActive(!isMobileController);
}

void PlayerController::onPhysicsTick() {
    ReleaseSensorFlags();
    PlayerVelocity();
    if (isMobileController) PlayerMove();
    else PlayerMoveClassic();
    CarStabilization();
    AxisStabilizerSensors();
    Sensors();
    AvoidingMapBounds();
}

void PlayerController::ReleaseSensorFlags() {
    // The sensor flags are still those of the previous tick. A wall seen by the front ray alone is
    // dropped here, so steering is possible until Sensors raises the flag again; with a side
    // sensor on, it stays and steering remains locked. For isObstacle, a hit of the short front
    // ray also counts, whatever its tag.
    if (isAngleLeftSensor || isAngleRightSensor) return;
    isMapBoundary = false;
    if (!isFrontObstacleSensor) isObstacle = false;
}

void PlayerController::CarSpeedUp() {
    // Ramp wins over road; ground, stone and no surface share _constantSpeed. With the defaults
    // that is 10, 9 or 8.
    if (surfaceRamp()) moveSpeed = rampSpeed;
    else if (surfaceRoad()) moveSpeed = roadSpeed;
    else moveSpeed = _constantSpeed;
}

void PlayerController::PlayerVelocity() {
    if (!cs::LevelRuns()) return;
    cs::MoveForward(transform(), cs::ContactSpeed(moveSpeed, _isContactMapBound, _isContactObstacle),
                    world().deltaTime());
}

void PlayerController::PlayerMove() {
    if (isMapBoundary || isObstacle) return;
    // Both joysticks may steer in one tick. The variable one comes last, so its wheel pose stands.
    if (Joystick* j = _joystickFloating.get()) steerWith(*j);
    if (Joystick* j = _joystickVariable.get()) steerWith(*j);
}

void PlayerController::steerWith(const Joystick& stick) {
    const float h = stick.Horizontal();
    const float v = stick.Vertical();
    // The horizontal part goes first so that 0 is straight up and angles grow to the right: (1, 0)
    // gives 90, (0, -1) gives 180.
    const float heading = std::atan2(h, v) * 180.0f / 3.1415927f;

    // Quaternion components read as degrees, as the steering has always done.
    Transform& car = transform();
    const float roll = clamp(car.rotation().z, -_maxAngle, _maxAngle);
    GameObject* left = leftWheel.get();
    GameObject* right = rightWheel.get();
    const Quat leftWorld = left ? left->transform().rotation() : Quat::identity();
    const float wheelPitch = clamp(leftWorld.x, -30.0f, 30.0f);
    const float wheelRoll = clamp(leftWorld.z, -30.0f, 30.0f);

    // At rest the stick gives no direction, and atan2 of two zeros is 0, so going on would swing
    // the car towards heading 0.
    if (h == 0.0f && v == 0.0f) {
        if (left) left->transform().setLocalEulerAngles({0, 0, 0});
        if (right) right->transform().setLocalEulerAngles({0, 0, 0});
        return;
    }

    const Vec3 e = car.localEulerAngles();
    _targetRotation = Quat::fromEuler(e.x, heading, roll);
    // Limits the turn for this tick: a rate of 180 with a 0.02 s step allows 3.6 degrees. A rate
    // of 0, the default, leaves the heading unchanged.
    car.setRotation(rotateTowards(car.rotation(), _targetRotation, _turningRate * world().deltaTime()));

    for (GameObject* wheel : {left, right}) {
        if (!wheel) continue;
        Transform& w = wheel->transform();
        w.setRotation(Quat::fromEuler(wheelPitch, heading + 180.0f, wheelRoll));
        // The world rotation sets the heading first; reading it back as local angles lets the
        // pitch be replaced by 73 while local yaw and roll are kept.
        const Vec3 we = w.localEulerAngles();
        w.setLocalEulerAngles({73.0f, we.y, we.z});
    }

    if (!surfaceGround() && !surfaceRamp()) cs::AddWorldEuler(car, {1.0f, 0, 0});
}

void PlayerController::PlayerMoveClassic() {
    if (isMapBoundary || isObstacle) return;
    const Input& input = Input::instance();
    float handleOffset = 0.0f, wheelAngle = 0.0f;
    // A wins when both keys are held. The 2 is per physics tick and isn't scaled by deltaTime;
    // with neither key the handle and wheels return to 0.
    if (input.key(Key::A)) {
        cs::TurnLeft(transform(), 2.0f);
        handleOffset = -60.0f;
        wheelAngle = -30.0f;
    } else if (input.key(Key::D)) {
        cs::TurnRight(transform(), 2.0f);
        handleOffset = 60.0f;
        wheelAngle = 30.0f;
    }
    if (GameObject* handle = _handle.get()) {
        Transform& h = handle->transform();
        const Vec3 p = h.localPosition();
        h.setLocalPosition({handleOffset, p.y, p.z});
    }
    for (GameObject* wheel : {leftWheel.get(), rightWheel.get()}) {
        if (!wheel) continue;
        const Vec3 we = wheel->transform().localEulerAngles();
        wheel->transform().setLocalEulerAngles({we.x, we.y, wheelAngle});
    }
}

void PlayerController::CarStabilization() {
    cs::PullBackRollAndPitch(transform(), _maxAngle);
    // This tilt applies on a ramp but not on a road, while the one in steerWith does the reverse.
    // On stone with one stick deflected both apply, adding up to 2 per tick.
    if (!surfaceGround() && !surfaceRoad()) cs::AddWorldEuler(transform(), {1.0f, 0, 0});
}

void PlayerController::AxisStabilizerSensors() {
    sensorRays_.forget();
    cs::AxisStabilizerSensors(transform(), frontSensorPosition, frontSensorAngle, sensorLength, sensorRays_);
}

void PlayerController::Sensors() {
    const Transform& car = transform();
    const Vec3 origin = cs::SensorOrigin(car, frontSensorPosition);
    RaycastHit hit;

    if (sensorRays_.cast(origin, cs::SensorDirection(car, 0.0f), sensorLength + 2.0f, hit)) {
        isFrontCenterSensor = true;
        RaycastMapBoundaryControl(hit);
        RaycastOtherPlayerControl(hit);
    } else {
        isFrontCenterSensor = false;
    }

    if (sensorRays_.cast(origin, cs::SensorDirection(car, frontSensorAngle), sensorLength, hit)) {
        if (cs::SideLatch(isAngleRightSensor, isAngleLeftSensor)) {
            RaycastMapBoundaryControl(hit);
            RaycastObstacleControl(hit);
            RaycastOtherPlayerControl(hit);
        }
    } else {
        isAngleRightSensor = false;
    }

    if (sensorRays_.cast(origin, cs::SensorDirection(car, -frontSensorAngle), sensorLength, hit)) {
        if (cs::SideLatch(isAngleLeftSensor, isAngleRightSensor)) {
            RaycastMapBoundaryControl(hit);
            RaycastObstacleControl(hit);
            RaycastOtherPlayerControl(hit);
        }
    } else {
        isAngleLeftSensor = false;
    }

    if (sensorRays_.cast(origin, cs::SensorDirection(car, 0.0f), sensorLength, hit)) {
        isFrontObstacleSensor = true;
        RaycastFrontObstacleControl(hit);
    } else {
        isFrontObstacleSensor = false;
    }
    sensorRays_.forget();
}

void PlayerController::RaycastMapBoundaryControl(const RaycastHit& hit) {
    if (cs::HitTag(hit) == tags::MapBoundary) isMapBoundary = true;
}

void PlayerController::RaycastObstacleControl(const RaycastHit& hit) {
    if (cs::HitTag(hit) == tags::Obstacle) isObstacle = true;
}

void PlayerController::RaycastFrontObstacleControl(const RaycastHit& hit) {
    if (cs::HitTag(hit) == tags::Obstacle) isObstacle = true;
}

void PlayerController::RaycastOtherPlayerControl(const RaycastHit& hit) {
    const std::optional<TagId> tag = cs::HitTag(hit);
    isOtherPlayer = tag && (cs::IsCarTag(*tag) || cs::IsTrailerTag(*tag));
}

// The rules can add up. With 1 degree, front and right sensors on and left off give 2 to the left,
// left alone gives 1 to the right, and both sides on give no turn.
void PlayerController::threeRuleTurn(float degrees) {
    Transform& car = transform();
    if (isFrontCenterSensor && !isAngleLeftSensor) cs::TurnLeft(car, degrees);
    if (isAngleRightSensor && !isAngleLeftSensor) cs::TurnLeft(car, degrees);
    if (isAngleLeftSensor && !isAngleRightSensor) cs::TurnRight(car, degrees);
}

void PlayerController::AvoidingMapBounds() {
    Transform& car = transform();
    if (isMapBoundary) {
        threeRuleTurn(1.0f);
    } else if (isObstacle) {
        // Unlike threeRuleTurn, both side sensors on give one turn each way here. Front and right
        // without left still add up to 2 to the left.
        if (!isAngleLeftSensor && isFrontObstacleSensor) cs::TurnLeft(car, 1.0f);
        if (isAngleRightSensor) cs::TurnLeft(car, 1.0f);
        if (isAngleLeftSensor) cs::TurnRight(car, 1.0f);
    }
    const PlayerActions* pa = getComponent<PlayerActions>();
    if (pa && pa->isOnPoint && isOtherPlayer) threeRuleTurn(5.0f);
    // Independent of the check above: when both hold, a front sensor alone turns the car 10 to the
    // left.
    if (isOtherPlayer && isShieldEnemy) threeRuleTurn(5.0f);
}

void PlayerController::onContactBegin(const Contact& c) {
    const GameObject* other = c.other.get();
    if (!other) return;
    if (other->compareTag(tags::MapBoundary)) _isContactMapBound = true;
    if (other->compareTag(tags::Obstacle)) _isContactObstacle = true;
}

void PlayerController::onContactEnd(const Contact& c) {
    const GameObject* other = c.other.get();
    if (!other) return;
    if (other->compareTag(tags::MapBoundary)) _isContactMapBound = false;
    if (other->compareTag(tags::Obstacle)) _isContactObstacle = false;
}

}  // namespace game
