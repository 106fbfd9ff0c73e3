#pragma once
// Rotations. y up, z forward, x right (left-handed): a positive angle about up turns right,
// a positive pitch about x lowers the nose. Euler angles (x pitch, y heading, z roll) in degrees
// apply z first, then x, then y. a * b applies b first, then a.

#include <cmath>

#include "platform/math/vec3.h"

namespace convoy {

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;

    static constexpr Quat identity() noexcept { return {0, 0, 0, 1}; }

    constexpr Quat operator*(Quat b) const noexcept {
        return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
                w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z};
    }
    // Rotates v (q v q*).
    constexpr Vec3 operator*(Vec3 v) const noexcept {
        const Vec3 u{x, y, z};
        const Vec3 t = cross(u, v) * 2.0f;
        return v + t * w + cross(u, t);
    }
    constexpr bool operator==(const Quat&) const noexcept = default;

    Quat inverse() const noexcept;
    // Unit length; a zero quaternion becomes identity.
    Quat normalized() const noexcept {
        const float n = std::sqrt(x * x + y * y + z * z + w * w);
        if (n < 1e-15f) return identity();
        return {x / n, y / n, z / n, w / n};
    }

    // Euler angles in degrees, each in [0, 360). At straight up or down pitch the roll is folded into the heading.
    Vec3 euler() const noexcept;
    static Quat fromEuler(Vec3 degrees) noexcept;
    static Quat fromEuler(float x, float y, float z) noexcept { return fromEuler(Vec3{x, y, z}); }
    // Identity for a zero axis.
    static Quat angleAxis(float degrees, Vec3 axis) noexcept;
    // Faces forward with up as close to `up` as possible. Identity for a zero forward; a forward
    // parallel to up takes the shortest turn from the world forward instead.
    static Quat lookRotation(Vec3 forward, Vec3 up = Vec3::up()) noexcept;
    // Shortest rotation taking direction `from` to direction `to`.
    static Quat fromToRotation(Vec3 from, Vec3 to) noexcept;

    Vec3 forward() const noexcept { return *this * Vec3::forward(); }
    Vec3 right() const noexcept { return *this * Vec3::right(); }
    Vec3 up() const noexcept { return *this * Vec3::up(); }
};

constexpr float dot(Quat a, Quat b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
// Angle between two rotations in degrees, 0..180.
float angle(Quat a, Quat b) noexcept;
// Turns from towards to by at most maxDegrees, stopping exactly on to; a negative step does not move.
Quat rotateTowards(Quat from, Quat to, float maxDegrees) noexcept;
// Spherical interpolation along the shortest path; t clamped to 0..1.
Quat slerp(Quat a, Quat b, float t) noexcept;
Quat slerpUnclamped(Quat a, Quat b, float t) noexcept;
// Normalised linear interpolation along the shortest path; t clamped to 0..1.
Quat lerp(Quat a, Quat b, float t) noexcept;
// True when a and b are the same rotation within toleranceDegrees (q and -q are equal).
bool approxEqual(Quat a, Quat b, float toleranceDegrees = 1e-3f) noexcept;

}  // namespace convoy
