#include "platform/math/vec3.h"

#include <algorithm>
#include <cmath>

namespace convoy {

float angle(Vec3 a, Vec3 b) noexcept {
    // atan2 keeps precision at both ends where acos(dot) would not.
    const float c = cross(a, b).length();
    const float d = dot(a, b);
    if (c == 0.0f && d == 0.0f) return 0.0f;
    return std::atan2(c, d) * kRad2Deg;
}

float signedAngle(Vec3 from, Vec3 to, Vec3 axis) noexcept {
    const float a = angle(from, to);
    // Forward to right about up has a cross product along +y, so it gives +90; swapping the two
    // gives -90.
    return dot(axis, cross(from, to)) < 0.0f ? -a : a;
}

Vec3 projectOnPlane(Vec3 v, Vec3 planeNormal) noexcept {
    const float sqr = planeNormal.sqrLength();
    if (sqr < 1e-20f) return v;
    // Dividing by the squared length lets the normal have any length that passes the check above.
    return v - planeNormal * (dot(v, planeNormal) / sqr);
}

Vec3 smoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float deltaTime, float maxSpeed) noexcept {
    if (!(deltaTime > 0.0f)) return current;
    const auto [time, omega, exp] = detail::springStep(smoothTime, deltaTime);
    smoothTime = time;

    const Vec3 originalTarget = target;
    Vec3 change = current - target;
    const float maxChange = maxSpeed * smoothTime;
    const float sqrChange = change.sqrLength();
    if (sqrChange > maxChange * maxChange) change *= maxChange / std::sqrt(sqrChange);
    target = current - change;

    const Vec3 temp = (velocity + change * omega) * deltaTime;
    velocity = (velocity - temp * omega) * exp;
    Vec3 output = target + (change + temp) * exp;

    // Passing the target is not allowed: stop on it.
    if (dot(originalTarget - current, output - originalTarget) > 0.0f) {
        output = originalTarget;
        velocity = Vec3{};
    }
    return output;
}

}  // namespace convoy
