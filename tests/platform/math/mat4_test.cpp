#include <gtest/gtest.h>

#include <cmath>

#include "math_test_util.h"

namespace convoy {
namespace {

using test::vecNear;

::testing::AssertionResult matNear(const Mat4& a, const Mat4& b, float tol = 1e-5f) {
    // Compares element by element with an absolute tolerance and stops at the first difference,
    // reporting its index in the storage order.
    for (int i = 0; i < 16; ++i) {
        if (std::fabs(a.m[i] - b.m[i]) > tol)
            return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
    }
    return ::testing::AssertionSuccess();
}

struct TrsCase {
    Vec3 pos;
    Vec3 euler;
    Vec3 scale;
};

// Angles are in degrees. No scale here has a zero component, because the inverse test runs over
// the same table and needs matrices that can be inverted.
const TrsCase kTrsCases[] = {
    {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
    {{1, 2, 3}, {0, 90, 0}, {1, 1, 1}},
    {{-5, 0.5f, 10}, {30, -45, 10}, {2, 0.5f, 3}},
    {{100, -20, 7}, {-80, 170, -60}, {0.1f, 4, 1}},
};

TEST(Mat4, TrsScalesThenRotatesThenTranslates) {
    const Vec3 points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5f, -2, 3}};
    for (const auto& c : kTrsCases) {
        const Quat rot = Quat::fromEuler(c.euler);
        const Mat4 m = Mat4::trs(c.pos, rot, c.scale);
        for (const Vec3& p : points) {
            // Points take the translation and vectors do not, so the two expectations differ only
            // by c.pos.
            EXPECT_TRUE(vecNear(m.transformPoint(p), rot * scale(c.scale, p) + c.pos, 1e-4f));
            EXPECT_TRUE(vecNear(m.transformVector(p), rot * scale(c.scale, p), 1e-4f));
        }
    }
    // Column-major: the translation sits in the last column, elements 12..14 of data().
    const Mat4 t = Mat4::trs({7, 8, 9}, Quat::identity(), Vec3::one());
    // data() points at the matrix's own elements, not at a copy.
    EXPECT_EQ(t.data(), &t.m[0]);
    EXPECT_EQ(t.data()[12], 7.f);
    EXPECT_EQ(t.data()[13], 8.f);
    EXPECT_EQ(t.data()[14], 9.f);
    // at() takes row, then column: row 0, column 3 is element 3 * 4 + 0 = 12.
    EXPECT_EQ(t.at(0, 3), 7.f);
    EXPECT_EQ(t.data()[15], 1.f);
}

TEST(Mat4, InverseRoundTrips) {
    for (const auto& c : kTrsCases) {
        const Mat4 m = Mat4::trs(c.pos, Quat::fromEuler(c.euler), c.scale);
        const Mat4 inv = m.inverse();
        EXPECT_TRUE(matNear(inv * m, Mat4::identity(), 1e-4f));
        EXPECT_TRUE(matNear(m * inv, Mat4::identity(), 1e-4f));
        const Vec3 p{3, -1, 4};
        // The tolerance is wider here because undoing a scale of 0.1 multiplies rounding error by
        // ten.
        EXPECT_TRUE(vecNear(inv.transformPoint(m.transformPoint(p)), p, 1e-3f));
    }
    // Nothing to invert: identity rather than infinities.
    const Mat4 flat = Mat4::trs({1, 2, 3}, Quat::identity(), {1, 0, 1});
    EXPECT_TRUE(matNear(flat.inverse(), Mat4::identity(), 0.f));
}

TEST(Mat4, ProductAppliesTheRightOperandFirst) {
    const Mat4 a = Mat4::trs({1, 0, 0}, Quat::fromEuler(0, 90, 0), Vec3::one());
    const Mat4 b = Mat4::trs({0, 0, 5}, Quat::fromEuler(20, 0, 0), {2, 2, 2});
    const Vec3 p{0.5f, 1, -1};
    EXPECT_TRUE(vecNear((a * b).transformPoint(p), a.transformPoint(b.transformPoint(p)), 1e-4f));
    EXPECT_TRUE(matNear(a * Mat4::identity(), a));
}

TEST(Mat4, LookAtPutsTheTargetStraightAhead) {
    const Vec3 eye{2, 3, -4}, target{5, 1, 8};
    const Mat4 view = Mat4::lookAt(eye, target);
    EXPECT_TRUE(vecNear(view.transformPoint(eye), Vec3{}, 1e-4f));
    // The view looks along +z: the offset (3, -2, 12) has length sqrt(157), about 12.53, and all
    // of it ends up in z.
    EXPECT_TRUE(vecNear(view.transformPoint(target), Vec3{0, 0, distance(eye, target)}, 1e-4f));
    // The camera's own right and up land on +x and +y of the view.
    const Quat q = Quat::lookRotation(target - eye);
    EXPECT_TRUE(vecNear(view.transformPoint(eye + q.right()), Vec3::right(), 1e-4f));
    EXPECT_TRUE(vecNear(view.transformPoint(eye + q.up()), Vec3::up(), 1e-4f));
    EXPECT_TRUE(matNear(view, Mat4::trs(eye, q, Vec3::one()).inverse(), 1e-4f));
    // A level camera looking down +z: a point to the right of the world stays on the right.
    const Mat4 level = Mat4::lookAt({0, 0, 0}, {0, 0, 10});
    EXPECT_TRUE(vecNear(level.transformPoint({1, 2, 3}), Vec3{1, 2, 3}, 1e-5f));
}

TEST(Mat4, PerspectiveMapsTheFrustumToClipSpace) {
    const float fov = 60, aspect = 16.f / 9.f, nearPlane = 0.3f, farPlane = 500;
    const Mat4 p = Mat4::perspective(fov, aspect, nearPlane, farPlane);
    // Half the frustum's height at distance 1. For 60 degrees that is tan 30, about 0.577, so at
    // distance 10 the top edge is at y = 5.77 and the right edge at x = 10.26.
    const float t = std::tan(fov * 0.5f * kDeg2Rad);
    EXPECT_NEAR(p.transformPoint({0, 0, nearPlane}).z, -1.f, 1e-4f);
    EXPECT_NEAR(p.transformPoint({0, 0, farPlane}).z, 1.f, 1e-3f);
    const float d = 10;
    // The depth has no simple expected value, so it is taken from the centre point at the same
    // distance. This also checks that depth does not change with height.
    EXPECT_TRUE(vecNear(p.transformPoint({0, t * d, d}), Vec3{0, 1, p.transformPoint({0, 0, d}).z}, 1e-4f));
    EXPECT_NEAR(p.transformPoint({aspect * t * d, 0, d}).x, 1.f, 1e-4f);
    EXPECT_NEAR(p.transformPoint({-aspect * t * d, 0, d}).x, -1.f, 1e-4f);
    // Depth grows with distance.
    EXPECT_LT(p.transformPoint({0, 0, 5}).z, p.transformPoint({0, 0, 50}).z);
}

}  // namespace
}  // namespace convoy
