#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "platform/math/math.h"

namespace convoy {

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must stay in the
// namespace of Vec3 and Quat. In convoy::test they would not be found.
inline void PrintTo(const Vec3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }
inline void PrintTo(const Quat& q, std::ostream* os) {
    *os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

}  // namespace convoy

namespace convoy::test {

inline ::testing::AssertionResult vecNear(const Vec3& actual, const Vec3& expected, float tol = 1e-5f) {
    if (std::fabs(actual.x - expected.x) <= tol && std::fabs(actual.y - expected.y) <= tol &&
        std::fabs(actual.z - expected.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << actual.x << ", " << actual.y << ", " << actual.z
                                         << "), expected (" << expected.x << ", " << expected.y << ", " << expected.z
                                         << ") within " << tol;
}

// Angles compared round the circle, so 359.9999 and 0 are neighbours.
inline ::testing::AssertionResult anglesNear(const Vec3& actual, const Vec3& expected, float tol = 1e-3f) {
    const float d[3] = {deltaAngle(actual.x, expected.x), deltaAngle(actual.y, expected.y),
                        deltaAngle(actual.z, expected.z)};
    if (std::fabs(d[0]) <= tol && std::fabs(d[1]) <= tol && std::fabs(d[2]) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got angles (" << actual.x << ", " << actual.y << ", " << actual.z
                                         << "), expected (" << expected.x << ", " << expected.y << ", " << expected.z
                                         << ") within " << tol << " degrees";
}

inline ::testing::AssertionResult inDegreeRange(const Vec3& e) {
    for (float c : {e.x, e.y, e.z}) {
        // Half open: 0 passes and 360 fails. The condition is written as a negation so that a NaN
        // also counts as outside.
        if (!(c >= 0.0f && c < 360.0f))
            return ::testing::AssertionFailure()
                   << "component " << c << " of (" << e.x << ", " << e.y << ", " << e.z << ") outside [0, 360)";
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult sameRotation(const Quat& a, const Quat& b, float tolDegrees = 1e-2f) {
    // The tolerance is an angle in degrees, not a difference between components.
    if (approxEqual(a, b, tolDegrees)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rotations (" << a.x << ", " << a.y << ", " << a.z << ", " << a.w
                                         << ") and (" << b.x << ", " << b.y << ", " << b.z << ", " << b.w
                                         << ") differ by " << angle(a, b) << " degrees";
}

}  // namespace convoy::test
