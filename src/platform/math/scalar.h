#pragma once
// Scalar helpers shared by the vector and rotation types. Angles are in degrees.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace convoy {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Bit for bit (0 and -0 differ, a NaN equals its own bits). memcpy: the browser build's
// library has no std::bit_cast.
inline bool sameBits(float a, float b) noexcept {
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

constexpr float clamp(float v, float lo, float hi) noexcept { return v < lo ? lo : (v > hi ? hi : v); }
constexpr float clamp01(float v) noexcept { return clamp(v, 0.0f, 1.0f); }
constexpr float lerpUnclamped(float a, float b, float t) noexcept { return a + (b - a) * t; }
constexpr float lerp(float a, float b, float t) noexcept { return lerpUnclamped(a, b, clamp01(t)); }

// Where v lies between a and b, clamped to 0..1; 0 when a == b.
constexpr float inverseLerp(float a, float b, float v) noexcept { return a != b ? clamp01((v - a) / (b - a)) : 0.0f; }

// Steps current towards target by at most maxDelta, landing exactly on target.
constexpr float moveTowards(float current, float target, float maxDelta) noexcept {
    const float d = target - current;
    if ((d < 0 ? -d : d) <= maxDelta) return target;
    return current + (d < 0 ? -maxDelta : maxDelta);
}

// Wraps t into [0, length).
float repeat(float t, float length) noexcept;
// Shortest signed difference from a to b, in (-180, 180].
float deltaAngle(float a, float b) noexcept;
// moveTowards for angles: takes the short way round and stops exactly on target.
float moveTowardsAngle(float current, float target, float maxDelta) noexcept;
// Equal within a relative 1e-6, with an absolute floor of 1e-6 so values near zero compare sensibly.
bool approximately(float a, float b) noexcept;

// Critically damped spring towards target; velocity carries the state between calls.
// Never overshoots target; deltaTime <= 0 leaves current and velocity untouched.
namespace detail {
// One step of the critically damped spring behind smoothDamp: its rate and the decay
// over the step, from a smoothing time raised to a tiny minimum.
struct SpringStep {
    float smoothTime, omega, decay;
};
SpringStep springStep(float smoothTime, float deltaTime) noexcept;
}  // namespace detail

float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = kInfinity) noexcept;
// smoothDamp for angles in degrees, taking the short way round.
float smoothDampAngle(float current, float target, float& velocity, float smoothTime, float deltaTime,
                      float maxSpeed = kInfinity) noexcept;

}  // namespace convoy
