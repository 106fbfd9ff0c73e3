#pragma once

#include "platform/math/quat.h"
#include "platform/math/vec3.h"

namespace convoy {

// 4x4 matrix, column-major (element (row, col) at m[col * 4 + row]) so data() uploads straight to OpenGL.
// Transforms column vectors: p' = M * p.
struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static constexpr Mat4 identity() noexcept { return {}; }
    // Scales, then rotates, then translates.
    static Mat4 trs(Vec3 pos, Quat rot, Vec3 scale) noexcept;
    // Left-handed view space (x right, y up, camera looking down +z) to OpenGL clip space
    // (x, y, z in -1..1 after the divide, near maps to -1, far to +1).
    static Mat4 perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane) noexcept;
    // World to left-handed view space: eye at the origin looking down +z with up near +y.
    static Mat4 lookAt(Vec3 eye, Vec3 target, Vec3 up = Vec3::up()) noexcept;

    constexpr float& at(int row, int col) noexcept { return m[col * 4 + row]; }
    constexpr float at(int row, int col) const noexcept { return m[col * 4 + row]; }
    constexpr const float* data() const noexcept { return m; }

    Mat4 operator*(const Mat4& b) const noexcept;
    // Full transform including the perspective divide (skipped when w is 1 or 0).
    Vec3 transformPoint(Vec3 p) const noexcept;
    // Direction: the upper 3x3 only, no translation.
    Vec3 transformVector(Vec3 v) const noexcept;
    // General inverse; a singular matrix gives identity.
    Mat4 inverse() const noexcept;
};

}  // namespace convoy
