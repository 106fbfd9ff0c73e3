#include "platform/math/quat.h"

#include <algorithm>
#include <cmath>

namespace convoy {

namespace {

// Wraps degrees into [0, 360), reading values a hair below 360 as 0.
float wrapDegrees(double deg) {
    double r = std::fmod(deg, 360.0);
    // fmod keeps the sign of its input, so -90 arrives here as -90 and leaves as 270.
    if (r < 0.0) r += 360.0;
    // Without this, a tiny negative angle would become 359.9999999 and round to 360 as a float,
    // outside the range.
    if (r >= 360.0 - 1e-5) r = 0.0;
    return static_cast<float>(r);
}

// Quaternion of the rotation whose matrix has columns r, u, f (orthonormal).
Quat fromBasis(Vec3 r, Vec3 u, Vec3 f) {
    const float m00 = r.x, m10 = r.y, m20 = r.z;
    const float m01 = u.x, m11 = u.y, m21 = u.z;
    const float m02 = f.x, m12 = f.y, m22 = f.z;
    const float trace = m00 + m11 + m22;
    Quat q;
    // Each branch takes the root for a component that is large enough to divide by; s is four
    // times that component. Identity has trace 3, so s = 4 and w = 1. A half turn about up has
    // trace -1 and m11 = 1, so the third branch gives s = 4 and y = 1, where dividing by w would
    // divide by zero.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

}  // namespace

Quat Quat::inverse() const noexcept {
    // Dividing the conjugate by the squared length makes this a true inverse for non-unit input
    // too: a quaternion of length 2 gets an inverse of length 0.5.
    const float n = x * x + y * y + z * z + w * w;
    if (n < 1e-30f) return identity();
    return {-x / n, -y / n, -z / n, w / n};
}

Vec3 Quat::euler() const noexcept {
    const Quat q = normalized();
    const double qx = q.x, qy = q.y, qz = q.z, qw = q.w;
    // Rotation matrix entries (row, column) of R = Ry * Rx * Rz.
    const double m00 = 1.0 - 2.0 * (qy * qy + qz * qz);
    const double m02 = 2.0 * (qx * qz + qw * qy);
    const double m10 = 2.0 * (qx * qy + qw * qz);
    const double m11 = 1.0 - 2.0 * (qx * qx + qz * qz);
    const double m12 = 2.0 * (qy * qz - qw * qx);
    const double m20 = 2.0 * (qx * qz - qw * qy);
    const double m22 = 1.0 - 2.0 * (qx * qx + qy * qy);
    constexpr double toDeg = 180.0 / 3.14159265358979323846;

    // m12 = -sin(pitch); the cosine comes from the other entries, which stay accurate near +-90.
    const double cosPitch = std::hypot(m10, m11);
    // cosPitch is never negative, so pitch stays within -90..90 before wrapping; -30 is returned
    // as 330.
    const double pitch = std::atan2(-m12, cosPitch);
    double heading, roll;
    // Both arguments of each atan2 below carry a factor of cos(pitch), which cancels while it is
    // large enough to measure.
    if (cosPitch > 1e-4) {
        heading = std::atan2(m02, m22);
        roll = std::atan2(m10, m11);
    } else {
        // Straight up or down: heading and roll turn about the same axis, so keep it all in heading.
        heading = std::atan2(-m20, m00);
        roll = 0.0;
    }
    return {wrapDegrees(pitch * toDeg), wrapDegrees(heading * toDeg), wrapDegrees(roll * toDeg)};
}

Quat Quat::fromEuler(Vec3 degrees) noexcept {
    // The rightmost factor acts first, so this order must match the matrix that euler() takes
    // apart.
    return angleAxis(degrees.y, Vec3::up()) * angleAxis(degrees.x, Vec3::right()) *
           angleAxis(degrees.z, Vec3::forward());
}

Quat Quat::angleAxis(float degrees, Vec3 axis) noexcept {
    const Vec3 n = axis.normalized();
    if (n.sqrLength() == 0.0f) return identity();
    // Rotating a vector applies the quaternion on both sides, hence half the angle: 90 degrees
    // about up gives y = w = 0.707.
    const float half = degrees * kDeg2Rad * 0.5f;
    const float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quat Quat::lookRotation(Vec3 forward, Vec3 up) noexcept {
    const Vec3 f = forward.normalized();
    if (f.sqrLength() == 0.0f) return identity();
    // The order of the operands sets the handedness: facing +x with +y up gives a right of -z.
    const Vec3 r = cross(up, f);
    if (r.sqrLength() < 1e-12f) return fromToRotation(Vec3::forward(), f);
    const Vec3 rn = r.normalized();
    // The up column is rebuilt from the other two, so it is perpendicular even when the given up
    // leans towards forward.
    return fromBasis(rn, cross(f, rn), f);
}

Quat Quat::fromToRotation(Vec3 from, Vec3 to) noexcept {
    const Vec3 a = from.normalized();
    const Vec3 b = to.normalized();
    if (a.sqrLength() == 0.0f || b.sqrLength() == 0.0f) return identity();
    const float d = dot(a, b);
    if (d >= 1.0f - 1e-7f) return identity();
    // Here the cross product and 1 + d both approach zero, leaving no usable axis for the general
    // formula.
    if (d <= -1.0f + 1e-6f) {
        // Opposite: half a turn about an axis across `from`, preferring up so a level turn-around stays level.
        Vec3 axis = projectOnPlane(Vec3::up(), a);
        // `from` is itself vertical, so up has no part across it; right does.
        if (axis.sqrLength() < 1e-6f) axis = projectOnPlane(Vec3::right(), a);
        return angleAxis(180.0f, axis);
    }
    const Vec3 c = cross(a, b);
    // With t the angle between them, the parts are sin t and 1 + cos t, in the ratio of sin(t/2)
    // to cos(t/2), so normalising halves the angle without trigonometry. Forward to right gives
    // (0, 1, 0, 1), a 90 degree turn about up.
    return Quat{c.x, c.y, c.z, 1.0f + d}.normalized();
}

float angle(Quat a, Quat b) noexcept {
    // Angle of the relative rotation; atan2 keeps small angles precise.
    const Quat r = a.normalized().inverse() * b.normalized();
    const double v = std::sqrt(double(r.x) * r.x + double(r.y) * r.y + double(r.z) * r.z);
    const double w = std::fabs(double(r.w));
    return static_cast<float>(2.0 * std::atan2(v, w) * (180.0 / 3.14159265358979323846));
}

Quat rotateTowards(Quat from, Quat to, float maxDegrees) noexcept {
    const float total = angle(from, to);
    // Testing zero here also keeps the division below from dividing by zero.
    if (total <= maxDegrees || total == 0.0f) return to;
    if (maxDegrees <= 0.0f) return from;
    // With 90 degrees to go and a step of 30, t is 1/3.
    return slerpUnclamped(from, to, maxDegrees / total);
}

Quat slerpUnclamped(Quat a, Quat b, float t) noexcept {
    a = a.normalized();
    b = b.normalized();
    float d = dot(a, b);
    if (d < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    if (d > 0.9995f) {
        return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
            .normalized();
    }
    const float theta = std::acos(std::min(d, 1.0f));
    const float s = std::sin(theta);
    const float wa = std::sin((1.0f - t) * theta) / s;
    const float wb = std::sin(t * theta) / s;
    return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.normalized();
}

Quat slerp(Quat a, Quat b, float t) noexcept { return slerpUnclamped(a, b, clamp01(t)); }

// Cheaper than slerp, but the turning speed varies slightly over t.
Quat lerp(Quat a, Quat b, float t) noexcept {
    t = clamp01(t);
    if (dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
    return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .normalized();
}

bool approxEqual(Quat a, Quat b, float toleranceDegrees) noexcept { return angle(a, b) <= toleranceDegrees; }

}  // namespace convoy
