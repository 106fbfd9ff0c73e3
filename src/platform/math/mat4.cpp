#include "platform/math/mat4.h"

#include <cmath>

namespace convoy {

// The rotated, scaled axes become the first three columns and pos the fourth. With no rotation,
// scale (2, 1, 1) and pos (5, 0, 0), the point (1, 0, 0) goes to (7, 0, 0). A zero scale component
// gives a zero column, so the matrix has no inverse.
Mat4 Mat4::trs(Vec3 pos, Quat rot, Vec3 scale) noexcept {
    const Vec3 r = rot * Vec3{scale.x, 0, 0};
    const Vec3 u = rot * Vec3{0, scale.y, 0};
    const Vec3 f = rot * Vec3{0, 0, scale.z};
    return Mat4{{r.x, r.y, r.z, 0, u.x, u.y, u.z, 0, f.x, f.y, f.z, 0, pos.x, pos.y, pos.z, 1}};
}

Mat4 Mat4::perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane) noexcept {
    // Cotangent of half the vertical angle: about 1 for 90 degrees, where a point with y equal to
    // its depth lands on the top edge.
    const float f = 1.0f / std::tan(fovYDegrees * kDeg2Rad * 0.5f);
    const float depth = farPlane - nearPlane;
    Mat4 p{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    p.at(0, 0) = f / aspect;
    p.at(1, 1) = f;
    // Near and far must differ, or depth is zero. With near 1 and far 3 the two depth terms are 2
    // and -3: z = 1 gives -1 / 1 = -1, and z = 3 gives 3 / 3 = 1.
    p.at(2, 2) = (farPlane + nearPlane) / depth;
    p.at(2, 3) = -2.0f * farPlane * nearPlane / depth;
    // Copies view z into w, so the later divide shrinks things with distance. It is positive
    // because the camera looks down +z.
    p.at(3, 2) = 1.0f;
    return p;
}

Mat4 Mat4::lookAt(Vec3 eye, Vec3 target, Vec3 up) noexcept {
    const Quat q = Quat::lookRotation(target - eye, up);
    const Vec3 r = q.right(), u = q.up(), f = q.forward();
    // Rows are the camera axes: the transpose of the camera's rotation, then the eye moved to the origin.
    return Mat4{{r.x, u.x, f.x, 0, r.y, u.y, f.y, 0, r.z, u.z, f.z, 0, -dot(r, eye), -dot(u, eye), -dot(f, eye), 1}};
}

Mat4 Mat4::operator*(const Mat4& b) const noexcept {
    Mat4 out;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // Summed apart because out starts as identity; adding straight into it would leave an
            // extra 1 on the diagonal.
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += at(r, k) * b.at(k, c);
            out.at(r, c) = s;
        }
    }
    return out;
}

Vec3 Mat4::transformPoint(Vec3 p) const noexcept {
    const float x = at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3);
    const float y = at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3);
    const float z = at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3);
    const float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
    // Both tests are exact. At w = 0 there is no finite image, so the undivided values are
    // returned. A negative w, a point behind a perspective camera, is still divided, which flips
    // the signs of x and y.
    if (w == 1.0f || w == 0.0f) return {x, y, z};
    return {x / w, y / w, z / w};
}

Vec3 Mat4::transformVector(Vec3 v) const noexcept {
    return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z, at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
            at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
}

Mat4 Mat4::inverse() const noexcept {
    // Cofactor expansion on the column-major array (the transpose does not matter for an inverse).
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
              a[8] * a[2] * a[5];

    const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (det == 0.0f || !std::isfinite(det)) return identity();
    Mat4 out;
    const float invDet = 1.0f / det;
    for (int i = 0; i < 16; ++i) out.m[i] = inv[i] * invDet;
    return out;
}

}  // namespace convoy
