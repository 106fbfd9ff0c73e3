#pragma once
// y up, z forward, x right (left-handed). Angles are in degrees.

#include <cmath>

#include "platform/math/scalar.h"

namespace convoy {

struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3 operator+(Vec3 o) const noexcept { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const noexcept { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const noexcept { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const noexcept { return {x / s, y / s, z / s}; }
    constexpr Vec3 operator-() const noexcept { return {-x, -y, -z}; }
    constexpr Vec3& operator+=(Vec3 o) noexcept {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr Vec3& operator-=(Vec3 o) noexcept {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr Vec3& operator*=(float s) noexcept {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr Vec3& operator/=(float s) noexcept {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    constexpr bool operator==(const Vec3&) const noexcept = default;

    constexpr float sqrLength() const noexcept { return x * x + y * y + z * z; }
    float length() const noexcept { return std::sqrt(sqrLength()); }
    // Unit length; the zero vector stays zero.
    Vec3 normalized() const noexcept {
        const float len = length();
        return len > 1e-12f ? Vec3{x / len, y / len, z / len} : Vec3{};
    }

    static constexpr Vec3 zero() noexcept { return {0, 0, 0}; }
    static constexpr Vec3 one() noexcept { return {1, 1, 1}; }
    static constexpr Vec3 up() noexcept { return {0, 1, 0}; }
    static constexpr Vec3 down() noexcept { return {0, -1, 0}; }
    static constexpr Vec3 forward() noexcept { return {0, 0, 1}; }
    static constexpr Vec3 back() noexcept { return {0, 0, -1}; }
    static constexpr Vec3 right() noexcept { return {1, 0, 0}; }
    static constexpr Vec3 left() noexcept { return {-1, 0, 0}; }
};

constexpr Vec3 operator*(float s, Vec3 v) noexcept { return v * s; }

constexpr float dot(Vec3 a, Vec3 b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Plain numeric cross product; with our axes cross(right, up) == forward.
constexpr Vec3 cross(Vec3 a, Vec3 b) noexcept {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float distance(Vec3 a, Vec3 b) noexcept { return (a - b).length(); }
constexpr Vec3 scale(Vec3 a, Vec3 b) noexcept { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
constexpr Vec3 lerpUnclamped(Vec3 a, Vec3 b, float t) noexcept { return a + (b - a) * t; }
constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) noexcept { return lerpUnclamped(a, b, clamp01(t)); }
// Component-wise closeness, for comparisons after float arithmetic.
inline bool approxEqual(Vec3 a, Vec3 b, float tolerance = 1e-5f) noexcept {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// Steps towards target by at most maxDelta, landing exactly on target.
inline Vec3 moveTowards(Vec3 current, Vec3 target, float maxDelta) noexcept {
    const Vec3 d = target - current;
    const float dist = d.length();
    if (dist <= maxDelta || dist == 0.0f) return target;
    return current + d * (maxDelta / dist);
}
// Unsigned angle between two directions, 0..180; 0 if either is zero.
float angle(Vec3 a, Vec3 b) noexcept;
// Angle from `from` to `to`, signed like a rotation about `axis` (a right turn about up is positive).
float signedAngle(Vec3 from, Vec3 to, Vec3 axis) noexcept;
Vec3 projectOnPlane(Vec3 v, Vec3 planeNormal) noexcept;
// Critically damped spring towards target (see the scalar smoothDamp); maxSpeed limits the length of the step.
Vec3 smoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float deltaTime,
                float maxSpeed = kInfinity) noexcept;

}  // namespace convoy
