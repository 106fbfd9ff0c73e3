#pragma once
// A rival's driver. It drives along its nose at the surface's speed and is turned directly;
// it knows the map only through five sensor rays, the open assembly point, how many
// passengers its own train (EnemyActions) carries and whether the player's train is
// shielded. Each physics tick it turns away from walls and obstacles, then towards what its
// rays found: a trailer it may take, then a waiting person, then the open point once it
// carries eight or more. A rival wedged on one spot while the level is played backs off,
// turning away, before it drives on. The shared car steps (moving, turning, levelling, ray
// geometry and the side latch) are those of car_steps.
#include "driving/car_steps.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"

namespace game {

class EnemyAI : public convoy::Component {
public:
    convoy::Ref<convoy::GameObject> assemblyPointObject;
    bool isContactMapBound = false;
    convoy::Ref<convoy::GameObject> targetPerson;
    convoy::Ref<convoy::GameObject> targetTrailer;
    // Rotation Bounds Of The Player X-Z-Axis
    float _maxAngle = 30.0f;
    float moveSpeed = 8.0f;
    float _constantSpeed = 8.0f;
    float rampSpeed = 11.0f;
    // Sensor Options:
    float sensorLength = 3.0f;
    convoy::Vec3 frontSensorPosition{0.0f, 0.2f, 1.5f};
    float frontSensorAngle = 30.0f;
    // Front Sensors Activate:
    bool isFrontCenterSensor = false;
    bool isFrontLeftSensor = false;
    bool isAngleLeftSensor = false;
    bool isFrontRightSensor = false;
    bool isAngleRightSensor = false;
    // Side Sensors Activate:
    bool isLeftCenterSensor = false;
    bool isRightCenterSensor = false;
    // Sensör Contacts:
    bool isPerson = false;
    bool isObstacle = false;
    bool isMapBoundary = false;
    bool isLeftSideSensorOnMapBoundary = false;
    bool isRightSideSensorOnMapBoundary = false;
    bool isTrailer = false;

    static void describe(convoy::TypeBuilder<EnemyAI>& t);

    void onPhysicsTick() override;
    void onContactBegin(const convoy::Contact& c) override;
    void onContactEnd(const convoy::Contact& c) override;

    // Steps, public so tests can run one at a time; the tick calls them in order.
    void CopyAssemblyPoint();
    void ReleaseSensorFlags();
    bool StuckEscape();
    void WallEscape();
    void ConstantMovement();
    void CarStabilization();
    void AxisStabilizerSensors();
    void Sensors();  // answers from the rays AxisStabilizerSensors has just cast, where they agree
    void AvoidingObject();
    void FocusPlayerTrailer();
    void FocusTowardsPassenger();
    void FocusTowardsAssemblyPoint();
    void CarSpeedUp();

    // Ray-hit handlers.
    void RaycastContactTagControl(const convoy::RaycastHit& hit);
    void RaycastContactTrailerControl(const convoy::RaycastHit& hit);
    void RightSensorMapBoundaryControl(const convoy::RaycastHit& hit);
    void LeftSensorMapBoundaryControl(const convoy::RaycastHit& hit);

private:
    // The rays cast from AxisStabilizerSensors to the end of Sensors in one tick.
    game::carsteps::SensorRays sensorRays_;
    // The stuck watch: the spot the car has not left by a unit, for how long, and what is
    // left of a back-off and its turn (degrees per second, positive to the right).
    convoy::Vec3 _stuckSpot{};
    float _stuckSeconds = 0.0f;
    float _backOffSeconds = 0.0f;
    float _backOffTurn = 0.0f;

    void watchFrom(convoy::Vec3 spot);
    float turnAwaySign();
    // One heading step towards `point` for each of the five steering tests that holds.
    void steerTowards(convoy::Vec3 point);
    void headingStep(convoy::Vec3 point);
    int passengerCount() const;
};

}  // namespace game
