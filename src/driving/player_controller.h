#pragma once
// The player's car: drives along its nose at the surface's speed, turns towards the
// on-screen joystick's heading (or in steps with A and D), keeps upright and turns away
// from walls and obstacles its sensor rays see.
#include "driving/car_steps.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/ui/joystick.h"

namespace game {

class PlayerController : public convoy::Component {
public:
    bool isMobileController = true;
    convoy::Ref<convoy::GameObject> _handle;
    // Rotation Bounds Of The Player X-Z-Axis
    float _maxAngle = 30.0f;
    float moveSpeed = 10.0f;
    float _constantSpeed = 8.0f;
    float rampSpeed = 10.0f;
    float roadSpeed = 9.0f;
    convoy::Quat _targetRotation{};
    float _turningRate = 0.0f;
    convoy::Ref<convoy::Joystick> _joystickFloating;
    convoy::Ref<convoy::Joystick> _joystickVariable;
    bool _isContactMapBound = false;
    bool _isContactObstacle = false;
    // Sensor Options:
    float sensorLength = 3.0f;
    convoy::Vec3 frontSensorPosition{0.0f, 0.2f, 1.5f};
    float frontSensorAngle = 30.0f;
    // Front Sensors Activate:
    bool isFrontCenterSensor = false;
    bool isAngleLeftSensor = false;
    bool isAngleRightSensor = false;
    bool isFrontObstacleSensor = false;
    // Sensör Contacts:
    bool isObstacle = false;
    bool isMapBoundary = false;
    bool isOtherPlayer = false;
    bool isShieldEnemy = false;
    // Wheels:
    convoy::Ref<convoy::GameObject> leftWheel;
    convoy::Ref<convoy::GameObject> rightWheel;

    static void describe(convoy::TypeBuilder<PlayerController>& t);

    // A run started with --keys takes the keyboard scheme for the whole level, whatever the
    // level's data says; the scheme never changes within a level. The steering handle is
    // shown with the keyboard scheme and hidden with the joystick.
    void onCreate() override;
    void onFrame() override { CarSpeedUp(); }
    void onPhysicsTick() override;
    void onContactBegin(const convoy::Contact& c) override;
    void onContactEnd(const convoy::Contact& c) override;

    // Steps, public so tests can run one at a time; the ticks call them in order.
    void ReleaseSensorFlags();
    void CarSpeedUp();
    void PlayerVelocity();
    void PlayerMove();
    void PlayerMoveClassic();
    void CarStabilization();
    void AxisStabilizerSensors();
    void Sensors();  // answers from the rays AxisStabilizerSensors has just cast, where they agree
    void AvoidingMapBounds();

    // Ray-hit handlers.
    void RaycastMapBoundaryControl(const convoy::RaycastHit& hit);
    void RaycastObstacleControl(const convoy::RaycastHit& hit);
    void RaycastFrontObstacleControl(const convoy::RaycastHit& hit);
    void RaycastOtherPlayerControl(const convoy::RaycastHit& hit);

private:
    // The rays cast from AxisStabilizerSensors to the end of Sensors in one tick.
    game::carsteps::SensorRays sensorRays_;
    void steerWith(const convoy::Joystick& stick);
    // The three-rule turn shared by the avoidance steps.
    void threeRuleTurn(float degrees);
    bool surfaceGround() const;
    bool surfaceRamp() const;
    bool surfaceRoad() const;
};

}  // namespace game
