// The rival's driver. It needs the point sequencer's open point, its own EnemyActions (the
// passenger count) and WheelTrail (the surface), the player's PlayerActions (its shield), and
// the physics world's ray casts. Its state is the flags below, renewed by the rays every
// physics tick (the turns of the avoidance and chase steps add up within a tick), and the
// stuck watch with its back-off.
#include "driving/enemy_ai.h"

#include <cmath>

#include "driving/car_steps.h"
#include "driving/wheel_trail.h"
#include "game/game_manager.h"
#include "game/tags.h"
#include "level/point_spawner_manual.h"
#include "platform/core/contact.h"
#include "train/enemy_actions.h"
#include "train/player_actions.h"

using namespace convoy;

namespace game {

namespace cs = carsteps;

void EnemyAI::describe(TypeBuilder<EnemyAI>& t) {
    t.name("EnemyAI")
        .field("assemblyPointObject", &EnemyAI::assemblyPointObject)
        .field("isContactMapBound", &EnemyAI::isContactMapBound)
        .field("targetPerson", &EnemyAI::targetPerson)
        .field("targetTrailer", &EnemyAI::targetTrailer)
        .field("_maxAngle", &EnemyAI::_maxAngle)
        .field("moveSpeed", &EnemyAI::moveSpeed)
        .field("_constantSpeed", &EnemyAI::_constantSpeed)
        .field("rampSpeed", &EnemyAI::rampSpeed)
        .field("sensorLength", &EnemyAI::sensorLength)
        .field("frontSensorPosition", &EnemyAI::frontSensorPosition)
        .field("frontSensorAngle", &EnemyAI::frontSensorAngle)
        .field("isFrontCenterSensor", &EnemyAI::isFrontCenterSensor)
        .field("isFrontLeftSensor", &EnemyAI::isFrontLeftSensor)
        .field("isAngleLeftSensor", &EnemyAI::isAngleLeftSensor)
        .field("isFrontRightSensor", &EnemyAI::isFrontRightSensor)
        .field("isAngleRightSensor", &EnemyAI::isAngleRightSensor)
        .field("isLeftCenterSensor", &EnemyAI::isLeftCenterSensor)
        .field("isRightCenterSensor", &EnemyAI::isRightCenterSensor)
        .field("isPerson", &EnemyAI::isPerson)
        .field("isObstacle", &EnemyAI::isObstacle)
        .field("isMapBoundary", &EnemyAI::isMapBoundary)
        .field("isLeftSideSensorOnMapBoundary", &EnemyAI::isLeftSideSensorOnMapBoundary)
        .field("isRightSideSensorOnMapBoundary", &EnemyAI::isRightSideSensorOnMapBoundary)
        .field("isTrailer", &EnemyAI::isTrailer);
}

void EnemyAI::onPhysicsTick() {
    CopyAssemblyPoint();
    ReleaseSensorFlags();
    // A back-off is the tick's whole driving and steering; the rays keep watching.
    const bool backingOff = StuckEscape();
    if (!backingOff) {
        WallEscape();
        ConstantMovement();
    }
    CarStabilization();
    AxisStabilizerSensors();
    Sensors();
    if (!backingOff) {
        AvoidingObject();
        FocusPlayerTrailer();
        FocusTowardsPassenger();
        FocusTowardsAssemblyPoint();
    }
    CarSpeedUp();
}

// Copied afresh each tick, so a change of the open point is followed at once. Without a sequencer
// the reference is emptied and FocusTowardsAssemblyPoint does nothing.
void EnemyAI::CopyAssemblyPoint() {
    PointSpawnerManual* seq = PointSpawnerManual::instance.get();
    assemblyPointObject = seq ? seq->currentAssemblyPoint : Ref<GameObject>();
}

// What the rays found is kept until a tick starts with all the front flags clear, so an obstacle
// stays known while any front ray still hits something. The side rays do not hold it: a trailer
// seen only from the side is dropped here and found again by Sensors in the same tick.
void EnemyAI::ReleaseSensorFlags() {
    if (isFrontLeftSensor || isAngleLeftSensor || isFrontCenterSensor || isFrontRightSensor || isAngleRightSensor)
        return;
    isPerson = false;
    isObstacle = false;
    isTrailer = false;
    isMapBoundary = false;
}

namespace {
// The turns of the rays can cancel out (only the left angled ray on a crate: right 1, then
// the closing left 1) or hold a car against what it cannot flag or keeps chasing (a person
// behind a crate). A car that has stayed within kStuckRadius of one spot for kStuckSeconds
// of play is wedged.
constexpr float kStuckRadius = 1.0f;
constexpr float kStuckSeconds = 3.0f;
// It then reverses at a share of its ground speed, turning its nose this far away.
constexpr float kBackOffSeconds = 1.0f;
constexpr float kBackOffSpeedShare = 0.5f;
constexpr float kBackOffDegrees = 90.0f;

float groundGap(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
}  // namespace

// The stuck escape: while the level is played, a rival that has moved less than a unit in
// kStuckSeconds backs off for kBackOffSeconds, turning away from the side its angled rays
// flag (a seeded coin when neither or both do), then drives on and is watched afresh.
bool EnemyAI::StuckEscape() {
    Transform& car = transform();
    const GameManager* gm = GameManager::instance.get();
    if (!gm || !gm->IsPlaying()) {
        _backOffSeconds = 0.0f;
        watchFrom(car.position());
        return false;
    }
    const float dt = world().deltaTime();
    if (_backOffSeconds <= 0.0f) {
        if (groundGap(car.position(), _stuckSpot) > kStuckRadius) watchFrom(car.position());
        _stuckSeconds += dt;
        if (_stuckSeconds < kStuckSeconds) return false;
        _backOffSeconds = kBackOffSeconds;
        _backOffTurn = turnAwaySign() * kBackOffDegrees / kBackOffSeconds;
    }
    cs::MoveForward(car, -_constantSpeed * kBackOffSpeedShare, dt);
    cs::Turn(car, _backOffTurn * dt);
    _backOffSeconds -= dt;
    if (_backOffSeconds <= 0.0f) watchFrom(car.position());
    return true;
}

void EnemyAI::watchFrom(Vec3 spot) {
    _stuckSpot = spot;
    _stuckSeconds = 0.0f;
}

float EnemyAI::turnAwaySign() {
    const bool left = isAngleLeftSensor || isFrontLeftSensor;
    const bool right = isAngleRightSensor || isFrontRightSensor;
    if (left != right) return left ? 1.0f : -1.0f;
    return convoy::random().range(0, 2) == 0 ? -1.0f : 1.0f;
}

// Turns 30 degrees on every tick the touch lasts, away from the side whose angled ray hit. If
// neither side's flag is set, the heading stays as it is.
void EnemyAI::WallEscape() {
    if (!isContactMapBound) return;
    if (isFrontLeftSensor || isAngleLeftSensor) cs::AddWorldEuler(transform(), {0, 30.0f, 0});
    else if (isFrontRightSensor || isAngleRightSensor) cs::AddWorldEuler(transform(), {0, -30.0f, 0});
}

void EnemyAI::ConstantMovement() {
    if (!cs::LevelRuns()) return;
    // isObstacle comes from the rays, so the car slows before it touches anything: from the
    // default 8 to 6 for an obstacle ahead, and to 5 while touching a map boundary.
    cs::MoveForward(transform(), cs::ContactSpeed(moveSpeed, isContactMapBound, isObstacle), world().deltaTime());
}

void EnemyAI::CarStabilization() {
    Transform& car = transform();
    // The roll is read before PullBackRollAndPitch changes it, so the one-degree roll step below
    // is chosen by the roll the tick began with.
    const float z = car.localEulerAngles().z;
    cs::PullBackRollAndPitch(car, _maxAngle);
    const WheelTrail* w = getComponent<WheelTrail>();
    const bool ground = w && w->isGround;
    const bool stone = w && w->isStone;
    // A car without a WheelTrail counts as airborne here, and its nose is lowered by one degree
    // each tick.
    if (!ground && !stone) cs::AddWorldEuler(car, {1.0f, 0, 0});
    if (stone) cs::AddWorldEuler(car, {0.5f, 0, 0});
    // Rolls back by the shorter way: 350 goes up towards 360, 10 goes down towards 0. Within one
    // degree of level nothing is done, which keeps the car from rocking around zero.
    if (ground && z > 180.0f && z < 359.0f) cs::AddWorldEuler(car, {0, 0, 1.0f});
    else if (ground && z > 1.0f && z < 180.0f) cs::AddWorldEuler(car, {0, 0, -1.0f});
}

void EnemyAI::AxisStabilizerSensors() {
    sensorRays_.forget();
    cs::AxisStabilizerSensors(transform(), frontSensorPosition, frontSensorAngle, sensorLength, sensorRays_);
}

void EnemyAI::Sensors() {
    const Transform& car = transform();
    const Vec3 origin = cs::SensorOrigin(car, frontSensorPosition);
    RaycastHit hit;

    if (sensorRays_.cast(origin, cs::SensorDirection(car, 0.0f), sensorLength + 2.0f, hit)) {
        isFrontCenterSensor = true;
        RaycastContactTagControl(hit);
        RaycastContactTrailerControl(hit);
    } else {
        isFrontCenterSensor = false;
    }

    if (sensorRays_.cast(origin, cs::SensorDirection(car, frontSensorAngle), sensorLength, hit)) {
        if (cs::SideLatch(isAngleRightSensor, isAngleLeftSensor)) {
            RaycastContactTagControl(hit);
            RaycastContactTrailerControl(hit);
        }
    } else {
        isAngleRightSensor = false;
    }

    if (sensorRays_.cast(origin, cs::SensorDirection(car, -frontSensorAngle), sensorLength, hit)) {
        if (cs::SideLatch(isAngleLeftSensor, isAngleRightSensor)) {
            RaycastContactTagControl(hit);
            RaycastContactTrailerControl(hit);
        }
    } else {
        isAngleLeftSensor = false;
    }

    if (sensorRays_.cast(origin, cs::SensorDirection(car, 90.0f), sensorLength + 10.0f, hit)) {
        isRightCenterSensor = true;
        RightSensorMapBoundaryControl(hit);
        RaycastContactTrailerControl(hit);
    } else {
        isRightCenterSensor = false;
        isRightSideSensorOnMapBoundary = false;
    }

    if (sensorRays_.cast(origin, cs::SensorDirection(car, -90.0f), sensorLength + 10.0f, hit)) {
        isLeftCenterSensor = true;
        LeftSensorMapBoundaryControl(hit);
        RaycastContactTrailerControl(hit);
    } else {
        isLeftCenterSensor = false;
        isLeftSideSensorOnMapBoundary = false;
    }
    sensorRays_.forget();
}

void EnemyAI::RaycastContactTagControl(const RaycastHit& hit) {
    const std::optional<TagId> tag = cs::HitTag(hit);
    if (tag == tags::Obstacle) {
        isObstacle = true;
    } else if (tag == tags::MapBoundary) {
        isMapBoundary = true;
    }
    if (tag == tags::Person) {
        isPerson = true;
        targetPerson = hit.object;
    } else {
        isPerson = false;
    }
}

void EnemyAI::RaycastContactTrailerControl(const RaycastHit& hit) {
    const std::optional<TagId> tag = cs::HitTag(hit);
    if (tag == tags::DefaultTrailer || (tag && cs::IsPlayerTrailerTag(*tag))) {
        isTrailer = true;
        targetTrailer = hit.object;
    }
}

void EnemyAI::RightSensorMapBoundaryControl(const RaycastHit& hit) {
    const std::optional<TagId> tag = cs::HitTag(hit);
    isRightSideSensorOnMapBoundary = tag == tags::MapBoundary;
    isRightCenterSensor = tag == tags::Person;
}

void EnemyAI::LeftSensorMapBoundaryControl(const RaycastHit& hit) {
    const std::optional<TagId> tag = cs::HitTag(hit);
    isLeftSideSensorOnMapBoundary = tag == tags::MapBoundary;
    isLeftCenterSensor = tag == tags::Person;
}

void EnemyAI::AvoidingObject() {
    Transform& car = transform();
    // Skipped during boundary contact, when WallEscape does the turning, and when a person is in
    // view. The turns add up: an obstacle on the centre ray alone, with no person at the sides,
    // gives one degree left here and one more from the last else, two in all.
    if (!isContactMapBound && isObstacle && !isPerson) {
        if (isFrontCenterSensor) cs::TurnLeft(car, 1.0f);
        if (isAngleRightSensor || isFrontRightSensor) cs::TurnLeft(car, 1.0f);
        if (isAngleLeftSensor || isFrontLeftSensor) cs::TurnRight(car, 1.0f);
        if (isRightCenterSensor && !isLeftCenterSensor) cs::TurnRight(car, 1.0f);
        else cs::TurnLeft(car, 1.0f);
    }
    // The centre ray cannot tell which way to turn, so it needs a side ray on the wall to choose.
    // A wall met by the centre, right angled and right side rays turns the car two degrees left.
    if (isMapBoundary) {
        if (isFrontCenterSensor && isRightSideSensorOnMapBoundary) cs::TurnLeft(car, 1.0f);
        if (isFrontCenterSensor && isLeftSideSensorOnMapBoundary) cs::TurnRight(car, 1.0f);
        if (isAngleRightSensor && !isAngleLeftSensor) cs::TurnLeft(car, 1.0f);
        if (isAngleLeftSensor && !isAngleRightSensor) cs::TurnRight(car, 1.0f);
    }
}

void EnemyAI::headingStep(Vec3 point) {
    Transform& car = transform();
    // The height difference is dropped so that a higher or lower target does not pitch the car.
    const Vec3 to{point.x - car.position().x, 0.0f, point.z - car.position().z};
    // A point straight above or below leaves no direction to look along, so the heading is kept.
    if (to.sqrLength() < 1e-12f) return;
    // The tick length is the share of the remaining turn: at 0.02 s a target 90 degrees off brings
    // the car 1.8 degrees round, with smaller steps as it lines up.
    car.setRotation(slerp(car.rotation(), Quat::lookRotation(to, Vec3::up()), world().deltaTime()));
}

// The tests add up, so more rays mean a faster turn. With no person at the sides the last two both
// hold, giving two steps; a centre hit makes it three, about 6 percent of the remaining turn at
// 0.02 s. A person on one side only satisfies just one of the last two.
void EnemyAI::steerTowards(Vec3 point) {
    if (isFrontCenterSensor) headingStep(point);
    if (isAngleRightSensor || isFrontRightSensor) headingStep(point);
    if (isAngleLeftSensor || isFrontLeftSensor) headingStep(point);
    if (!isLeftCenterSensor || isRightCenterSensor) headingStep(point);
    if (isLeftCenterSensor || !isRightCenterSensor) headingStep(point);
}

void EnemyAI::FocusPlayerTrailer() {
    GameObject* target = targetTrailer.get();
    if (!isTrailer || !target) return;
    // Never its own train's trailers.
    if (EnemyActions* own = getComponent<EnemyActions>(); own && target->compareTag(own->trailerTag())) return;
    const PlayerActions* player = PlayerActions::instance.get();
    if (player && player->isShieldTrailer) {
        // The player's train is shielded: veer instead of closing in.
        Transform& car = transform();
        if (isFrontCenterSensor) cs::TurnRight(car, 1.0f);
        if (isAngleRightSensor || isFrontRightSensor) cs::TurnLeft(car, 1.0f);
        if (isAngleLeftSensor || isFrontLeftSensor) cs::TurnRight(car, 1.0f);
        if (!isLeftCenterSensor || isRightCenterSensor) cs::TurnLeft(car, 1.0f);
        if (isLeftCenterSensor || !isRightCenterSensor) cs::TurnRight(car, 1.0f);
        return;
    }
    steerTowards(target->transform().position());
}

void EnemyAI::FocusTowardsPassenger() {
    GameObject* target = targetPerson.get();
    // targetPerson outlives the sighting, so isPerson must be tested as well; a trailer in view
    // takes precedence.
    if (!isPerson || isTrailer || !target) return;
    steerTowards(target->transform().position());
}

int EnemyAI::passengerCount() const {
    const EnemyActions* own = getComponent<EnemyActions>();
    return own ? own->Passengers.count() : 0;
}

void EnemyAI::FocusTowardsAssemblyPoint() {
    GameObject* point = assemblyPointObject.get();
    if (isPerson || isTrailer || !point || passengerCount() <= 7) return;
    headingStep(point->transform().position());
}

// Runs last, so the speed chosen here first moves the car on the next tick.
void EnemyAI::CarSpeedUp() {
    const WheelTrail* w = getComponent<WheelTrail>();
    moveSpeed = w && w->isRamp ? rampSpeed : _constantSpeed;
}

void EnemyAI::onContactBegin(const Contact& c) {
    if (const GameObject* o = c.other.get(); o && o->compareTag(tags::MapBoundary)) isContactMapBound = true;
}

void EnemyAI::onContactEnd(const Contact& c) {
    if (const GameObject* o = c.other.get(); o && o->compareTag(tags::MapBoundary)) isContactMapBound = false;
}

}  // namespace game
