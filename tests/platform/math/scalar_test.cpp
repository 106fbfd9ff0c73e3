#include <gtest/gtest.h>

#include "math_test_util.h"

namespace convoy {
namespace {

TEST(Scalar, ClampLerpInverseLerp) {
    EXPECT_FLOAT_EQ(clamp(5.f, 0.f, 3.f), 3.f);
    EXPECT_FLOAT_EQ(clamp(-1.f, 0.f, 3.f), 0.f);
    EXPECT_FLOAT_EQ(clamp(2.f, 0.f, 3.f), 2.f);
    EXPECT_FLOAT_EQ(clamp01(1.5f), 1.f);
    EXPECT_FLOAT_EQ(clamp01(-0.5f), 0.f);
    EXPECT_FLOAT_EQ(lerp(10.f, 20.f, 0.25f), 12.5f);
    EXPECT_FLOAT_EQ(lerp(10.f, 20.f, 2.f), 20.f);
    EXPECT_FLOAT_EQ(lerp(10.f, 20.f, -1.f), 10.f);
    EXPECT_FLOAT_EQ(lerpUnclamped(10.f, 20.f, 2.f), 30.f);
    EXPECT_FLOAT_EQ(lerpUnclamped(10.f, 20.f, -1.f), 0.f);
    EXPECT_FLOAT_EQ(inverseLerp(10.f, 20.f, 12.5f), 0.25f);
    // A reversed range works too: (12.5 - 20) / (10 - 20) = 0.75.
    EXPECT_FLOAT_EQ(inverseLerp(20.f, 10.f, 12.5f), 0.75f);
    EXPECT_FLOAT_EQ(inverseLerp(10.f, 20.f, 30.f), 1.f);
    EXPECT_FLOAT_EQ(inverseLerp(5.f, 5.f, 5.f), 0.f);  // degenerate range, no division by zero
    EXPECT_NEAR(kDeg2Rad * 180.f, 3.14159265f, 1e-6f);
    EXPECT_NEAR(kRad2Deg * 3.14159265f, 180.f, 1e-4f);
}

struct MoveCase {
    float current, target, maxDelta, expected;
};

TEST(Scalar, MoveTowardsStopsExactlyOnTarget) {
    const MoveCase cases[] = {
        {0, 10, 3, 3}, {0, 10, 20, 10}, {10, 0, 3, 7}, {5, 5, 1, 5}, {9.5f, 10, 1, 10}, {-2, -10, 5, -7},
    };
    for (const auto& c : cases) {
        // Compared exactly, since callers may test for arrival with ==.
        EXPECT_EQ(moveTowards(c.current, c.target, c.maxDelta), c.expected)
            << c.current << " -> " << c.target << " by " << c.maxDelta;
    }
    // Stepping repeatedly never passes the target and lands on it exactly.
    float v = 0;
    for (int i = 0; i < 10; ++i) {
        // Reaches 0.3, 0.6, 0.9 and then 1.0 on the fourth step; the remaining six must stay
        // there.
        v = moveTowards(v, 1.0f, 0.3f);
        EXPECT_LE(v, 1.0f);
    }
    EXPECT_EQ(v, 1.0f);
}

struct AngleCase {
    float a, b, expected;
};

TEST(Scalar, DeltaAngleWrapsIntoHalfOpenRange) {
    const AngleCase cases[] = {
        {0, 10, 10},      {10, 0, -10},   {350, 10, 20},         {10, 350, -20}, {0, 180, 180},
        {180, 0, 180},    {0, -180, 180}, {0, 540, 180},         {0, 190, -170}, {720, 10, 10},
        {-170, 170, -20}, {0, 0, 0},      {45, 45 + 360 * 3, 0}, {90, -90, 180},
    };
    for (const auto& c : cases) {
        const float d = deltaAngle(c.a, c.b);
        EXPECT_NEAR(d, c.expected, 1e-4f) << c.a << " -> " << c.b;
        EXPECT_GT(d, -180.f);
        EXPECT_LE(d, 180.f);
    }
}

TEST(Scalar, Repeat) {
    const AngleCase cases[] = {
        {370, 360, 10}, {-10, 360, 350}, {0, 360, 0}, {360, 360, 0}, {5.5f, 2, 1.5f}, {-0.5f, 2, 1.5f},
    };
    for (const auto& c : cases) EXPECT_NEAR(repeat(c.a, c.b), c.expected, 1e-4f) << c.a << " mod " << c.b;
    // A hair below zero must not come back as the length itself.
    const float r = repeat(-1e-9f, 360.f);
    // In float, -1e-9 + 360 rounds to exactly 360, so simply adding the length would break the
    // half-open range [0, length).
    EXPECT_GE(r, 0.f);
    EXPECT_LT(r, 360.f);
}

// The result is not wrapped: from 0 towards 270 the short way is -90, so a step of 10 gives -10
// and not 350. From 350 to 10 only 20 degrees remain, so a step of 30 returns the target as
// written, 10 and not 370.
TEST(Scalar, MoveTowardsAngleTakesTheShortWay) {
    const MoveCase cases[] = {
        {350, 10, 5, 355}, {350, 10, 30, 10}, {10, 350, 5, 5}, {0, 90, 100, 90}, {0, 270, 10, -10},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(moveTowardsAngle(c.current, c.target, c.maxDelta), c.expected, 1e-4f)
            << c.current << " -> " << c.target << " by " << c.maxDelta;
    }
}

TEST(Scalar, Approximately) {
    EXPECT_TRUE(approximately(1.f, 1.f + 1e-7f));
    EXPECT_TRUE(approximately(0.f, 1e-7f));
    // The tolerance grows with the values: 0.5 apart passes at a million, while 0.001 apart fails
    // at 1. Near zero a small absolute tolerance remains, so 1e-7 still equals 0.
    EXPECT_TRUE(approximately(1e6f, 1e6f + 0.5f));
    EXPECT_FALSE(approximately(1.f, 1.001f));
    EXPECT_FALSE(approximately(0.f, 1e-4f));
    EXPECT_FALSE(approximately(1e6f, 1e6f + 2.f));
}

TEST(Scalar, SmoothDampKnownFirstStep) {
    // One step of the spring from rest: 0 -> 10, smoothTime 1, dt 0.1.
    float velocity = 0;
    const float out = smoothDamp(0.f, 10.f, velocity, 1.f, 0.1f);
    EXPECT_NEAR(out, 0.172634f, 1e-5f);
    EXPECT_NEAR(velocity, 3.275789f, 1e-5f);

    // The speed limit caps how far the spring reaches for the target.
    velocity = 0;
    // Speed 5 times smoothTime 1 limits the reach to 5 units instead of 100. That is half the
    // reach of the step above, and so are the results: 0.172634 / 2 = 0.086317.
    const float limited = smoothDamp(0.f, 100.f, velocity, 1.f, 0.1f, 5.f);
    EXPECT_NEAR(limited, 0.086317f, 1e-5f);
    EXPECT_NEAR(velocity, 1.637894f, 1e-5f);
}

TEST(Scalar, SmoothDampConvergesWithoutOvershoot) {
    struct Case {
        float from, to, smoothTime, dt;
    };
    const Case cases[] = {{0, 10, 0.3f, 1.f / 60}, {10, -5, 0.5f, 1.f / 30}, {3, 4, 0.05f, 0.1f}, {0, 1, 1.f, 0.5f}};
    for (const auto& c : cases) {
        float v = c.from, velocity = 0;
        const float dir = c.to > c.from ? 1.f : -1.f;
        for (int i = 0; i < 2000; ++i) {
            const float next = smoothDamp(v, c.to, velocity, c.smoothTime, c.dt);
            ASSERT_GE((next - v) * dir, -1e-6f) << "moved away from the target at step " << i;
            ASSERT_LE((next - c.to) * dir, 0.f) << "overshot at step " << i;
            v = next;
        }
        EXPECT_NEAR(v, c.to, 1e-4f);
        EXPECT_NEAR(velocity, 0.f, 1e-3f);
    }
}

TEST(Scalar, SmoothDampKeepsVelocityBetweenCalls) {
    float carried = 0;
    const float first = smoothDamp(0.f, 10.f, carried, 1.f, 0.1f);
    EXPECT_GT(carried, 0.f);
    float fresh = 0;
    // Both calls start at the same position, so only the velocity passed in can make them differ.
    const float withState = smoothDamp(first, 10.f, carried, 1.f, 0.1f);
    const float withoutState = smoothDamp(first, 10.f, fresh, 1.f, 0.1f);
    EXPECT_GT(withState, withoutState);  // the carried speed pushes further
}

TEST(Scalar, SmoothDampStopsOnTargetWhenMomentumWouldCarryPast) {
    // At speed 100 a step of 0.1 would cover about 10 units, far past the target at 1. The
    // velocity must be cleared as well, or the next step would leave the target again.
    float velocity = 100;
    EXPECT_EQ(smoothDamp(0.f, 1.f, velocity, 1.f, 0.1f), 1.f);
    EXPECT_EQ(velocity, 0.f);
}

TEST(Scalar, SmoothDampRespectsMaxSpeed) {
    float v = 0, velocity = 0;
    // At 5 units a second the distance of 100 takes at least 200 steps; the others leave room for
    // the slowdown at the end.
    for (int i = 0; i < 400; ++i) {
        const float next = smoothDamp(v, 100.f, velocity, 1.f, 0.1f, 5.f);
        ASSERT_LE((next - v) / 0.1f, 5.f * 1.0001f) << "step " << i;
        v = next;
    }
    EXPECT_NEAR(v, 100.f, 1e-3f);
}

TEST(Scalar, SmoothDampZeroDeltaTimeChangesNothing) {
    float velocity = 2;
    EXPECT_EQ(smoothDamp(3.f, 10.f, velocity, 1.f, 0.f), 3.f);
    EXPECT_EQ(velocity, 2.f);
    Vec3 vel{1, 2, 3};
    EXPECT_EQ(smoothDamp(Vec3{1, 1, 1}, Vec3{5, 5, 5}, vel, 1.f, 0.f), (Vec3{1, 1, 1}));
    EXPECT_EQ(vel, (Vec3{1, 2, 3}));
}

TEST(Scalar, SmoothDampAngleGoesTheShortWay) {
    float a = 350, velocity = 0;
    for (int i = 0; i < 600; ++i) {
        const float next = smoothDampAngle(a, 10.f, velocity, 0.3f, 1.f / 60);
        // The angle climbs from 350 towards 370 without wrapping, which is why a plain comparison
        // works here and the final check goes through deltaAngle.
        ASSERT_GE(next, a - 1e-4f) << "turned the long way at step " << i;
        a = next;
    }
    EXPECT_NEAR(deltaAngle(a, 10.f), 0.f, 1e-3f);
}

}  // namespace
}  // namespace convoy
