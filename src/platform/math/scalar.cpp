/*
 * Wraps and compares angles, and eases values towards a target. The angle functions reduce to the
 * plain ones by way of deltaAngle, which itself rests on repeat: they replace the target by
 * current plus the short way round. The springs keep no state here; the caller must pass the same
 * velocity back on each call.
 */
#include "platform/math/scalar.h"

#include <algorithm>
#include <cmath>

namespace convoy {

float repeat(float t, float length) noexcept {
    if (length <= 0.0f) return 0.0f;
    // floor rather than truncation makes negatives wrap upwards: -30 with length 360 gives 330.
    float r = t - std::floor(t / length) * length;
    // Rounding can land exactly on length for tiny negative t.
    if (r >= length || r < 0.0f) r = 0.0f;
    return r;
}

float deltaAngle(float a, float b) noexcept {
    float d = repeat(b - a, 360.0f);
    // From 10 to 350 the wrapped difference is 340, which becomes -20; exactly 180 stays positive.
    if (d > 180.0f) d -= 360.0f;
    return d;
}

float moveTowardsAngle(float current, float target, float maxDelta) noexcept {
    const float delta = deltaAngle(current, target);
    if (std::fabs(delta) <= maxDelta) return target;
    // The result is not wrapped: 350 towards 10 by 15 gives 365.
    return moveTowards(current, current + delta, maxDelta);
}

bool approximately(float a, float b) noexcept {
    const float tol = std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-6f);
    return std::fabs(b - a) <= tol;
}

namespace detail {
SpringStep springStep(float smoothTime, float deltaTime) noexcept {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // The polynomial approximates exp(-x) cheaply: smoothTime 0.5 and deltaTime 0.1 give x = 0.4
    // and a decay of 0.670.
    return {smoothTime, omega, 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x)};
}
}  // namespace detail

float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed) noexcept {
    if (!(deltaTime > 0.0f)) return current;
    const auto [time, omega, exp] = detail::springStep(smoothTime, deltaTime);
    smoothTime = time;

    const float originalTarget = target;
    const float maxChange = maxSpeed * smoothTime;
    // Limiting the distance limits the speed, as the spring covers it in roughly smoothTime.
    const float change = clamp(current - target, -maxChange, maxChange);
    target = current - change;

    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;

    // The true target is compared, not the one pulled closer by the speed limit.
    if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
        output = originalTarget;
        velocity = 0.0f;
    }
    return output;
}

float smoothDampAngle(float current, float target, float& velocity, float smoothTime, float deltaTime,
                      float maxSpeed) noexcept {
    target = current + deltaAngle(current, target);
    return smoothDamp(current, target, velocity, smoothTime, deltaTime, maxSpeed);
}

}  // namespace convoy
