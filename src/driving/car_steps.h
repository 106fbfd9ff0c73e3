#pragma once
// Steps both kinds of car share: moving along the nose, turning, keeping upright,
// levelling the pitch near other cars, and the geometry and latch of the sensor rays.
// The player's controller calls them today; the rival's driver calls the same ones.
#include <optional>
#include <string_view>

#include "platform/core/object.h"
#include "platform/core/tag.h"
#include "platform/math/math.h"
#include "platform/physics/physics.h"

namespace game::carsteps {

// The level moves cars while it is played and after it has ended, never before.
bool LevelRuns();

// Tag sets the rays test: the game manager's five car tags, and each followed by "Trailer".
bool IsCarTag(convoy::TagId tag);
bool IsTrailerTag(convoy::TagId tag);
bool IsPlayerTrailerTag(convoy::TagId tag);

// Speed after contact slow-downs: a map boundary takes 3 off and wins over an obstacle's 2.
float ContactSpeed(float moveSpeed, bool touchingMapBoundary, bool obstacle);
// position += forward * speed * seconds; forward carries the car's pitch.
void MoveForward(convoy::Transform& car, float speed, float seconds);

// Turns about the car's own up axis; positive degrees turn right.
void Turn(convoy::Transform& car, float degrees);
inline void TurnLeft(convoy::Transform& car, float degrees) { Turn(car, -degrees); }
inline void TurnRight(convoy::Transform& car, float degrees) { Turn(car, degrees); }
// Adds to one world Euler angle (x pitch, y heading, z roll); a positive pitch lowers the nose.
void AddWorldEuler(convoy::Transform& car, convoy::Vec3 degrees);

// Roll, then pitch, pulled back towards level when beyond maxAngle (steps 1 and 2 of the
// attitude stabilisation; the nose-down step differs per car and stays with its controller).
void PullBackRollAndPitch(convoy::Transform& car, float maxAngle);

// Sensor geometry: the origin is the car's position plus the offset in world axes (it does
// not turn with the car); directions are the nose turned about the car's up axis.
convoy::Vec3 SensorOrigin(const convoy::Transform& car, convoy::Vec3 frontSensorPosition);
convoy::Vec3 SensorDirection(const convoy::Transform& car, float degrees);
// Sees every collider but those on "Ignore Raycast", the casting car's own body included
// (with the origin offset in world axes, a car facing backwards meets its own body).
bool CastSensor(convoy::Vec3 origin, convoy::Vec3 direction, float length, convoy::RaycastHit& hit);
// The sensor rays of one car in one tick. Several of them go the same way from the same
// origin and differ only in length; the world does not move between them, so the longest
// is cast once and a shorter one is answered from it: the same nearest hit when it lies
// within the shorter length, none otherwise. Its owner forgets it before the world moves.
class SensorRays {
public:
    void forget() { count_ = 0; }
    // As CastSensor for `length`; a ray not seen since the last forget() is cast to `reach` (at least
    // `length`) so that a longer one after it can be answered too.
    bool cast(convoy::Vec3 origin, convoy::Vec3 direction, float length, convoy::RaycastHit& hit, float reach = 0.0f);

private:
    struct Cast {
        convoy::Vec3 origin, direction;
        float reach;
        bool found;
        convoy::RaycastHit hit;
    };
    Cast casts_[8];
    int count_ = 0;
};

// The tag of the object a ray hit (nothing when it is gone).
std::optional<convoy::TagId> HitTag(const convoy::RaycastHit& hit);

// Levels the pitch at once when a short ray ahead or to either side meets a car, a
// trailer of a train or an "Obstacle" (lengths 2 and 3 are fixed).
// `sensorLength` is how far the car's own sensors look after it, so their rays are cast once.
void AxisStabilizerSensors(convoy::Transform& car, convoy::Vec3 frontSensorPosition, float frontSensorAngle,
                           float sensorLength, SensorRays& rays);

// The side latch of the two angled rays: called when the ray of `own` hits. Returns whether
// the hit is processed; the side that hits first keeps the latch.
bool SideLatch(bool& own, const bool& other);

}  // namespace game::carsteps
