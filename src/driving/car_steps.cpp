#include "driving/car_steps.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>

#include "game/game_manager.h"
#include "game/tags.h"

using namespace convoy;

namespace game::carsteps {

bool LevelRuns() {
    GameManager* gm = GameManager::instance.get();
    return gm && (gm->IsPlaying() || gm->IsEndOfLevel());
}

bool IsCarTag(TagId tag) {
    GameManager* gm = GameManager::instance.get();
    return gm && gm->isCarTag(tag);
}

bool IsTrailerTag(TagId tag) {
    GameManager* gm = GameManager::instance.get();
    return gm && gm->isCarTrailerTag(tag);
}

bool IsPlayerTrailerTag(TagId tag) {
    GameManager* gm = GameManager::instance.get();
    return gm && gm->isPlayerTrailerTag(tag);
}

float ContactSpeed(float moveSpeed, bool touchingMapBoundary, bool obstacle) {
    if (touchingMapBoundary) return moveSpeed - 3.0f;
    if (obstacle) return moveSpeed - 2.0f;
    return moveSpeed;
}

void MoveForward(Transform& car, float speed, float seconds) {
    car.setPosition(car.position() + car.forward() * (speed * seconds));
}

void Turn(Transform& car, float degrees) { car.setRotation(car.rotation() * Quat::angleAxis(degrees, Vec3::up())); }

void AddWorldEuler(Transform& car, Vec3 degrees) { car.setEulerAngles(car.eulerAngles() + degrees); }

namespace {
// Angles run from 0 to 360, so a tilt of -40 arrives as 320. With maxAngle 30, both 320 and 40 are
// beyond, while 335 and 20 are within bounds.
bool beyond(float angle, float maxAngle) {
    return (angle > 180.0f && angle < 360.0f - maxAngle) || (angle < 180.0f && angle > maxAngle);
}
}  // namespace

void PullBackRollAndPitch(Transform& car, float maxAngle) {
    const Vec3 e = car.localEulerAngles();
    if (beyond(e.z, maxAngle)) car.setLocalRotation(lerp(car.localRotation(), Quat::fromEuler(e.x, e.y, 0), 0.2f));
    if (beyond(e.x, maxAngle)) car.setLocalRotation(lerp(car.localRotation(), Quat::fromEuler(0, e.y, e.z), 0.4f));
}

Vec3 SensorOrigin(const Transform& car, Vec3 frontSensorPosition) { return car.position() + frontSensorPosition; }

Vec3 SensorDirection(const Transform& car, float degrees) {
    const Quat r = car.rotation();
    return Quat::angleAxis(degrees, r.up()) * r.forward();
}

bool CastSensor(Vec3 origin, Vec3 direction, float length, RaycastHit& hit) {
    return physics::raycast(origin, direction, length, hit);
}

namespace {
// Bit for bit, so that a ray answered from another is the very ray that was cast.
bool sameBits(Vec3 a, Vec3 b) {
    return convoy::sameBits(a.x, b.x) && convoy::sameBits(a.y, b.y) && convoy::sameBits(a.z, b.z);
}
}  // namespace

bool SensorRays::cast(Vec3 origin, Vec3 direction, float length, RaycastHit& hit, float reach) {
    const Cast* seen = nullptr;
    for (int i = 0; i < count_ && !seen; ++i) {
        const Cast& c = casts_[i];
        if (sameBits(c.origin, origin) && sameBits(c.direction, direction) && c.reach >= length) seen = &c;
    }
    if (!seen) {
        if (!(length > 0) || count_ == int(std::size(casts_))) return CastSensor(origin, direction, length, hit);
        Cast& c = casts_[count_++];
        c.origin = origin;
        c.direction = direction;
        c.reach = std::max(length, reach);
        c.found = CastSensor(origin, direction, c.reach, c.hit);
        seen = &c;
    }
    if (!(length > 0) || !seen->found || seen->hit.distance > length) return false;
    hit = seen->hit;
    return true;
}

std::optional<TagId> HitTag(const RaycastHit& hit) {
    const GameObject* o = hit.object.get();
    return o ? std::optional<TagId>(o->tagId()) : std::nullopt;
}

void AxisStabilizerSensors(Transform& car, Vec3 frontSensorPosition, float frontSensorAngle, float sensorLength,
                           SensorRays& casts) {
    struct Ray {
        float angle, length, sensorReach;
    };
    const Ray rays[] = {{0.0f, 2.0f, sensorLength + 2.0f},
                        {frontSensorAngle, 3.0f, sensorLength},
                        {-frontSensorAngle, 3.0f, sensorLength}};
    for (const Ray& ray : rays) {
        RaycastHit hit;
        if (!casts.cast(SensorOrigin(car, frontSensorPosition), SensorDirection(car, ray.angle), ray.length, hit,
                        ray.sensorReach))
            continue;
        const std::optional<TagId> tag = HitTag(hit);
        if (tag && (IsCarTag(*tag) || IsTrailerTag(*tag) || *tag == tags::Obstacle)) {
            const Vec3 e = car.localEulerAngles();
            car.setRotation(Quat::fromEuler(0, e.y, e.z));
        }
    }
}

// Sets `own` only while `other` is clear. With `other` set and `own` clear it returns false and
// changes nothing. It never clears a latch: the caller must do so when that side's ray misses, or
// the opposite side stays locked out.
bool SideLatch(bool& own, const bool& other) {
    if (!other) {
        own = true;
        return true;
    }
    return own;  // both set: processed without change; the other side holds it: ignored
}

}  // namespace game::carsteps
