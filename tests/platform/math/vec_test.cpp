#include <gtest/gtest.h>

#include "math_test_util.h"

namespace convoy {
namespace {

using test::vecNear;

TEST(Vec2, Operators) {
    Vec2 a{1, 2};
    const Vec2 b{3, -4};
    // The parentheses around the braced value are needed, because the preprocessor would otherwise
    // split the macro argument at the comma inside the braces.
    EXPECT_EQ(a + b, (Vec2{4, -2}));
    EXPECT_EQ(a - b, (Vec2{-2, 6}));
    EXPECT_EQ(a * 2.f, (Vec2{2, 4}));
    EXPECT_EQ(2.f * a, (Vec2{2, 4}));
    EXPECT_EQ(b / 2.f, (Vec2{1.5f, -2}));
    EXPECT_EQ(-a, (Vec2{-1, -2}));
    EXPECT_NE(a, b);
    // The compound operators change a in place, and each pair undoes itself, so the later lines
    // depend on the earlier ones having restored a.
    a += b;
    EXPECT_EQ(a, (Vec2{4, -2}));
    a -= b;
    EXPECT_EQ(a, (Vec2{1, 2}));
    a *= 3.f;
    EXPECT_EQ(a, (Vec2{3, 6}));
    a /= 3.f;
    EXPECT_EQ(a, (Vec2{1, 2}));
    EXPECT_FLOAT_EQ(b.length(), 5.f);
    EXPECT_FLOAT_EQ(b.normalized().x, 0.6f);
    EXPECT_FLOAT_EQ(b.normalized().y, -0.8f);
    // A zero vector has no direction; it normalizes to zero instead of dividing by its length.
    EXPECT_EQ(Vec2{}.normalized(), (Vec2{0, 0}));
}

TEST(Vec3, Operators) {
    Vec3 a{1, 2, 3};
    const Vec3 b{4, -5, 6};
    EXPECT_EQ(a + b, (Vec3{5, -3, 9}));
    EXPECT_EQ(a - b, (Vec3{-3, 7, -3}));
    EXPECT_EQ(a * 2.f, (Vec3{2, 4, 6}));
    EXPECT_EQ(2.f * a, (Vec3{2, 4, 6}));
    EXPECT_EQ(b / 2.f, (Vec3{2, -2.5f, 3}));
    EXPECT_EQ(-a, (Vec3{-1, -2, -3}));
    EXPECT_NE(a, b);
    a += b;
    EXPECT_EQ(a, (Vec3{5, -3, 9}));
    a -= b;
    EXPECT_EQ(a, (Vec3{1, 2, 3}));
    a *= 2.f;
    EXPECT_EQ(a, (Vec3{2, 4, 6}));
    a /= 2.f;
    EXPECT_EQ(a, (Vec3{1, 2, 3}));
    EXPECT_FLOAT_EQ((Vec3{2, 3, 6}).length(), 7.f);
    EXPECT_FLOAT_EQ((Vec3{2, 3, 6}).sqrLength(), 49.f);
    EXPECT_TRUE(vecNear((Vec3{0, 0, -4}).normalized(), Vec3::back()));
    EXPECT_EQ(Vec3::zero().normalized(), Vec3::zero());
    EXPECT_FLOAT_EQ((Vec3{1, 1, 1}).normalized().length(), 1.f);
}

// Fixes the axes that the other tests build on: x is right, y is up and z is forward.
TEST(Vec3, NamedDirections) {
    EXPECT_EQ(Vec3::zero(), (Vec3{0, 0, 0}));
    EXPECT_EQ(Vec3::one(), (Vec3{1, 1, 1}));
    EXPECT_EQ(Vec3::up(), (Vec3{0, 1, 0}));
    EXPECT_EQ(Vec3::down(), (Vec3{0, -1, 0}));
    EXPECT_EQ(Vec3::forward(), (Vec3{0, 0, 1}));
    EXPECT_EQ(Vec3::back(), (Vec3{0, 0, -1}));
    EXPECT_EQ(Vec3::right(), (Vec3{1, 0, 0}));
    EXPECT_EQ(Vec3::left(), (Vec3{-1, 0, 0}));
}

TEST(Vec3, DotCrossScaleDistance) {
    // The cross product follows the cycle right, up, forward; swapping the operands flips the
    // sign, as in up with right giving back.
    EXPECT_EQ(cross(Vec3::right(), Vec3::up()), Vec3::forward());
    EXPECT_EQ(cross(Vec3::up(), Vec3::forward()), Vec3::right());
    EXPECT_EQ(cross(Vec3::forward(), Vec3::right()), Vec3::up());
    EXPECT_EQ(cross(Vec3::up(), Vec3::right()), Vec3::back());
    EXPECT_EQ(cross((Vec3{1, 2, 3}), (Vec3{4, 5, 6})), (Vec3{-3, 6, -3}));
    // 1 * 4 + 2 * -5 + 3 * 6 = 12.
    EXPECT_FLOAT_EQ(dot((Vec3{1, 2, 3}), (Vec3{4, -5, 6})), 12.f);
    EXPECT_EQ(scale((Vec3{1, 2, 3}), (Vec3{2, 0, -1})), (Vec3{2, 0, -3}));
    EXPECT_FLOAT_EQ(distance((Vec3{1, 2, 3}), (Vec3{4, 6, 3})), 5.f);
}

TEST(Vec3, LerpClampsUnclampedDoesNot) {
    const Vec3 a{0, 0, 0}, b{10, -10, 4};
    EXPECT_TRUE(vecNear(lerp(a, b, 0.5f), Vec3{5, -5, 2}));
    EXPECT_EQ(lerp(a, b, 1.5f), b);
    EXPECT_EQ(lerp(a, b, -1.f), a);
    EXPECT_TRUE(vecNear(lerpUnclamped(a, b, 1.5f), Vec3{15, -15, 6}));
    EXPECT_TRUE(vecNear(lerpUnclamped(a, b, -1.f), Vec3{-10, 10, -4}));
}

TEST(Vec3, MoveTowardsNeverOvershoots) {
    const Vec3 target{3, 4, 0};  // 5 away
    // One unit out of five along (3, 4, 0) is a fifth of the way, (0.6, 0.8, 0).
    EXPECT_TRUE(vecNear(moveTowards(Vec3{}, target, 1.f), Vec3{0.6f, 0.8f, 0}));
    EXPECT_EQ(moveTowards(Vec3{}, target, 5.f), target);
    EXPECT_EQ(moveTowards(Vec3{}, target, 100.f), target);
    // Already there: the distance is zero, so there is no direction to step along.
    EXPECT_EQ(moveTowards(target, target, 1.f), target);
    Vec3 p{};
    // Seven steps of 0.7 cover 4.9 of the 5 units, and the eighth has only 0.1 left and must land
    // on the target.
    for (int i = 0; i < 8; ++i) {
        p = moveTowards(p, target, 0.7f);
        EXPECT_LE(distance(p, Vec3{}), 5.f + 1e-5f);
    }
    EXPECT_EQ(p, target);
}

TEST(Vec3, Angles) {
    struct Case {
        Vec3 a, b;
        float expected;
    };
    const Case cases[] = {
        {Vec3::forward(), Vec3::right(), 90},
        {Vec3::forward(), Vec3::back(), 180},
        {Vec3::forward(), Vec3::forward(), 0},
        {Vec3::forward(), {1, 0, 1}, 45},
        {Vec3::zero(), Vec3::up(), 0},
        {{0, 0, 5}, {0, 3, 3}, 45},
        {Vec3::up(), {0, 1, 0.001f}, 0.0572958f},
    };
    for (const auto& c : cases) EXPECT_NEAR(angle(c.a, c.b), c.expected, 1e-4f);
}

TEST(Vec3, SignedAngleFollowsTheRotationConventions) {
    struct Case {
        Vec3 from, to, axis;
        float expected;
    };
    const Case cases[] = {
        {Vec3::forward(), Vec3::right(), Vec3::up(), 90},  // turning right is positive
        {Vec3::forward(), Vec3::left(), Vec3::up(), -90},
        {Vec3::forward(), Vec3::down(), Vec3::right(), 90},  // lowering the nose is positive pitch
        {Vec3::forward(), {1, 0, 1}, Vec3::up(), 45},
        {Vec3::forward(), {-1, 5, 1}, Vec3::up(), -78.9042f},  // sign from the axis, size unprojected
    };
    for (const auto& c : cases) EXPECT_NEAR(signedAngle(c.from, c.to, c.axis), c.expected, 1e-3f);
}

TEST(Vec3, ProjectOnPlane) {
    EXPECT_TRUE(vecNear(projectOnPlane(Vec3{1, 2, 3}, Vec3::up()), Vec3{1, 0, 3}));
    // The normal may have any length: doubling it changes nothing. A zero normal, as in the last
    // check, leaves the vector as it is.
    EXPECT_TRUE(vecNear(projectOnPlane(Vec3{1, 2, 3}, Vec3{0, 2, 0}), Vec3{1, 0, 3}));
    EXPECT_TRUE(vecNear(projectOnPlane(Vec3{1, 1, 0}, Vec3{1, 1, 0}), Vec3{}));
    EXPECT_EQ(projectOnPlane(Vec3{1, 2, 3}, Vec3{}), (Vec3{1, 2, 3}));
}

TEST(Vec3, SmoothDampMatchesTheScalarSpringOnEachAxis) {
    Vec3 p{0, 0, 0}, velocity{};
    float s = 0, sVelocity = 0;
    for (int i = 0; i < 50; ++i) {
        // The target lies on z alone, so z must follow the scalar spring while x and y stay at
        // exactly 0.
        p = smoothDamp(p, Vec3{0, 0, 10}, velocity, 0.4f, 1.f / 30);
        s = smoothDamp(s, 10.f, sVelocity, 0.4f, 1.f / 30);
        ASSERT_NEAR(p.z, s, 1e-4f);
        ASSERT_NEAR(velocity.z, sVelocity, 1e-3f);
        ASSERT_EQ(p.x, 0.f);
        ASSERT_EQ(p.y, 0.f);
    }
}

TEST(Vec3, SmoothDampConvergesWithoutOvershootAndKeepsVelocity) {
    const Vec3 start{1, 2, 3}, target{-4, 6, 0};
    Vec3 p = start, velocity{};
    const Vec3 dir = (target - start).normalized();
    const float total = distance(start, target);
    float travelled = 0;
    for (int i = 0; i < 1000; ++i) {
        p = smoothDamp(p, target, velocity, 0.25f, 1.f / 60, 20.f);
        // Progress is measured along the straight line from start to target, so one number shows
        // both moving back and overshooting, with a little slack for rounding.
        const float along = dot(p - start, dir);
        ASSERT_GE(along, travelled - 1e-5f) << "moved back at step " << i;
        ASSERT_LE(along, total + 1e-5f) << "overshot at step " << i;
        travelled = along;
        // After the first step the caller's velocity must have been written, or the spring would
        // start from rest on each call.
        if (i == 0) {
            EXPECT_GT(velocity.length(), 0.f);
        }
    }
    EXPECT_TRUE(vecNear(p, target, 1e-4f));
    EXPECT_LT(velocity.length(), 1e-3f);

    // Momentum that would carry past the target stops on it instead.
    Vec3 fast{0, 0, 100};
    // Speed 100 for 0.1 would cover about 10 units with the target only 1 away.
    EXPECT_EQ(smoothDamp(Vec3{}, Vec3{0, 0, 1}, fast, 1.f, 0.1f), (Vec3{0, 0, 1}));
    EXPECT_EQ(fast, Vec3{});
}

TEST(Color, EqualityAndLerp) {
    // A default colour is white, not black or transparent.
    EXPECT_EQ(Color{}, Color::white());
    EXPECT_NE(Color::black(), Color::clear());
    const Color mid = lerp(Color::black(), Color{1, 0.5f, 0, 0}, 0.5f);
    EXPECT_FLOAT_EQ(mid.r, 0.5f);
    EXPECT_FLOAT_EQ(mid.g, 0.25f);
    EXPECT_FLOAT_EQ(mid.b, 0.f);
    // Alpha is blended like the other channels: halfway between black's 1 and the given 0.
    EXPECT_FLOAT_EQ(mid.a, 0.5f);
    // Factors outside 0 to 1 are clamped, so 3 and -3 give the end colours themselves.
    EXPECT_EQ(lerp(Color::black(), Color::white(), 3.f), Color::white());
    EXPECT_EQ(lerp(Color::black(), Color::white(), -3.f), Color::black());
}

}  // namespace
}  // namespace convoy
