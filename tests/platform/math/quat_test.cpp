#include <gtest/gtest.h>

#include <cmath>

#include "math_test_util.h"

namespace convoy {
namespace {

using test::anglesNear;
using test::inDegreeRange;
using test::sameRotation;
using test::vecNear;

// Independent reference: the rotation matrices written out by hand and applied z, then x, then y.
Vec3 referenceRotate(Vec3 euler, Vec3 v) {
    // The work is done in double, so the reference's own rounding stays far below the 1e-5
    // tolerance of the tests that use it.
    const double r = 3.14159265358979323846 / 180.0;
    const double cx = std::cos(euler.x * r), sx = std::sin(euler.x * r);
    const double cy = std::cos(euler.y * r), sy = std::sin(euler.y * r);
    const double cz = std::cos(euler.z * r), sz = std::sin(euler.z * r);
    double x = v.x, y = v.y, z = v.z;
    // roll about z
    double nx = x * cz - y * sz, ny = x * sz + y * cz;
    // Both new values are computed before either is stored; otherwise the second formula would use
    // an x that had already been turned.
    x = nx, y = ny;
    // pitch about x: positive turns forward towards down
    ny = y * cx - z * sx;
    // With 90 degrees of pitch, forward (0, 0, 1) gives ny = -1 and nz = 0, which is straight
    // down.
    double nz = y * sx + z * cx;
    y = ny, z = nz;
    // heading about y: positive turns forward towards right
    nx = x * cy + z * sy;
    // With 90 degrees of heading, forward (0, 0, 1) gives nx = 1 and nz = 0, which is right.
    nz = -x * sy + z * cy;
    x = nx, z = nz;
    return {float(x), float(y), float(z)};
}

struct RotateCase {
    Vec3 euler, v, expected;
    const char* what;
};

TEST(Quat, EulerRotatesVectorsByTheGameConventions) {
    const float h = std::sqrt(0.5f);
    // The two-axis rows work because swapping the order changes the answer. For {90, 90, 0}, pitch
    // leaves the right vector alone and heading then swings it to the back. Heading first would
    // put it at the back, and pitch would then lift it to up.
    const RotateCase cases[] = {
        {{0, 0, 0}, {1, 2, 3}, {1, 2, 3}, "identity"},
        {{0, 90, 0}, Vec3::forward(), Vec3::right(), "positive heading turns right"},
        {{0, -90, 0}, Vec3::forward(), Vec3::left(), "negative heading turns left"},
        {{0, 90, 0}, Vec3::right(), Vec3::back(), "right swings to the back on a right turn"},
        {{0, 180, 0}, Vec3::forward(), Vec3::back(), "half turn"},
        {{0, 45, 0}, Vec3::forward(), {h, 0, h}, "45 right"},
        {{90, 0, 0}, Vec3::forward(), Vec3::down(), "positive pitch lowers the nose"},
        {{-90, 0, 0}, Vec3::forward(), Vec3::up(), "negative pitch raises the nose"},
        {{90, 0, 0}, Vec3::up(), Vec3::forward(), "pitching down tips the roof forward"},
        {{30, 0, 0}, Vec3::forward(), {0, -0.5f, std::sqrt(0.75f)}, "30 down"},
        {{0, 0, 90}, Vec3::right(), Vec3::up(), "positive roll lifts the right side"},
        {{0, 0, 90}, Vec3::up(), Vec3::left(), "positive roll leans the roof left"},
        {{0, 0, 90}, Vec3::forward(), Vec3::forward(), "roll keeps the nose"},
        // Two-axis cases that tell the application order apart (z, then x, then y).
        {{90, 90, 0}, Vec3::right(), Vec3::back(), "pitch before heading"},
        {{90, 90, 0}, Vec3::forward(), Vec3::down(), "pitch before heading (nose)"},
        {{0, 90, 90}, Vec3::right(), Vec3::up(), "roll before heading"},
        {{90, 0, 90}, Vec3::right(), Vec3::forward(), "roll before pitch"},
    };
    for (const auto& c : cases) {
        const Quat q = Quat::fromEuler(c.euler);
        EXPECT_TRUE(vecNear(q * c.v, c.expected)) << c.what;
        // The reference runs through the same table, so a mistake in it shows up here and not only
        // as a mismatch in the grid test.
        EXPECT_TRUE(vecNear(referenceRotate(c.euler, c.v), c.expected, 1e-5f)) << "reference: " << c.what;
        // The overload taking three floats has to agree with the one taking a vector.
        EXPECT_TRUE(vecNear(Quat::fromEuler(c.euler.x, c.euler.y, c.euler.z) * c.v, c.expected)) << c.what;
    }
}

TEST(Quat, EulerMatchesHandWrittenMatricesOverAGrid) {
    // The three axes determine a rotation completely; the fourth probe mixes all components in one
    // vector.
    const Vec3 probes[] = {Vec3::forward(), Vec3::up(), Vec3::right(), {0.3f, -0.7f, 0.2f}};
    // The grid has 8 pitches, 10 headings and 7 rolls, 560 rotations in all, and includes pitches
    // beyond 90 degrees. ASSERT is used so that a broken formula stops at the first failure.
    for (float x = -170; x <= 180; x += 50)
        for (float y = -180; y <= 180; y += 40)
            for (float z = -175; z <= 180; z += 55)
                for (const Vec3& p : probes) {
                    const Vec3 e{x, y, z};
                    ASSERT_TRUE(vecNear(Quat::fromEuler(e) * p, referenceRotate(e, p), 1e-5f))
                        << x << ", " << y << ", " << z;
                }
}

TEST(Quat, EulerAppliesRollThenPitchThenHeading) {
    // In each case both x and y are non-zero. With either at zero, swapping pitch and heading
    // would change nothing and the check on the wrong order would fail.
    const Vec3 cases[] = {{10, 20, 30}, {-45, 120, 60}, {80, -150, -20}, {30, 90, 45}, {170, 10, 200}};
    for (const Vec3& e : cases) {
        const Quat composed = Quat::angleAxis(e.y, Vec3::up()) * Quat::angleAxis(e.x, Vec3::right()) *
                              Quat::angleAxis(e.z, Vec3::forward());
        EXPECT_TRUE(sameRotation(Quat::fromEuler(e), composed, 1e-3f)) << e.x << ", " << e.y << ", " << e.z;
        // Any other order is a different rotation for these angles.
        const Quat wrong = Quat::angleAxis(e.x, Vec3::right()) * Quat::angleAxis(e.y, Vec3::up()) *
                           Quat::angleAxis(e.z, Vec3::forward());
        EXPECT_FALSE(approxEqual(Quat::fromEuler(e), wrong, 1.f));
    }
}

TEST(Quat, ProductAppliesTheRightOperandFirst) {
    const Quat pitchDown = Quat::angleAxis(90, Vec3::right());
    const Quat turnRight = Quat::angleAxis(90, Vec3::up());
    // Pitch first: the nose points down, and turning keeps it down.
    EXPECT_TRUE(vecNear((turnRight * pitchDown) * Vec3::forward(), Vec3::down()));
    // Turn first: the nose points right, and pitching about world x leaves it there.
    EXPECT_TRUE(vecNear((pitchDown * turnRight) * Vec3::forward(), Vec3::right()));
    const Vec3 v{0.2f, 0.5f, -0.9f};
    // Multiplying rotations first and then turning the vector equals turning the vector twice,
    // right operand first.
    EXPECT_TRUE(vecNear((turnRight * pitchDown) * v, turnRight * (pitchDown * v)));
}

struct ReadBackCase {
    Vec3 in, expected;
};

TEST(Quat, EulerReadsBackInZeroTo360) {
    const ReadBackCase cases[] = {
        {{0, -90, 0}, {0, 270, 0}},     {{-10, 0, 0}, {350, 0, 0}},         {{0, 0, -45}, {0, 0, 315}},
        {{10, 20, 30}, {10, 20, 30}},   {{0, 360, 0}, {0, 0, 0}},           {{0, 450, 0}, {0, 90, 0}},
        {{0, 750, 0}, {0, 30, 0}},      {{-30, -60, -90}, {330, 300, 270}}, {{0, 0, 0}, {0, 0, 0}},
        {{0, 180, 0}, {0, 180, 0}},     {{180, 0, 0}, {0, 180, 180}},       {{45, 359, 1}, {45, 359, 1}},
        {{-89, 10, 10}, {271, 10, 10}}, {{89, 10, 10}, {89, 10, 10}},
    };
    for (const auto& c : cases) {
        const Vec3 e = Quat::fromEuler(c.in).euler();
        EXPECT_TRUE(inDegreeRange(e)) << c.in.x << ", " << c.in.y << ", " << c.in.z;
        EXPECT_TRUE(anglesNear(e, c.expected, 2e-3f)) << c.in.x << ", " << c.in.y << ", " << c.in.z;
        EXPECT_TRUE(sameRotation(Quat::fromEuler(e), Quat::fromEuler(c.in)));
    }
    // Straight zero reads back as exactly zero, not 359.99...
    EXPECT_EQ(Quat::identity().euler(), Vec3{});
    EXPECT_EQ(Quat::fromEuler(0, -90, 0).euler().y, 270.f);
}

TEST(Quat, EulerAtStraightUpOrDownFoldsRollIntoHeading) {
    const ReadBackCase cases[] = {
        {{90, 30, 0}, {90, 30, 0}},    {{-90, 200, 0}, {270, 200, 0}},
        {{90, 30, 20}, {90, 10, 0}},    // nose down: roll turns the other way about the vertical
        {{-90, 30, 20}, {270, 50, 0}},  // nose up: roll adds to heading
        {{90, 0, 0}, {90, 0, 0}},
    };
    for (const auto& c : cases) {
        const Vec3 e = Quat::fromEuler(c.in).euler();
        EXPECT_TRUE(inDegreeRange(e));
        EXPECT_TRUE(anglesNear(e, c.expected, 0.05f)) << c.in.x << ", " << c.in.y << ", " << c.in.z;
        EXPECT_TRUE(sameRotation(Quat::fromEuler(e), Quat::fromEuler(c.in), 0.05f));
    }
}

TEST(Quat, EulerRoundTripsAwayFromGimbalLock) {
    // Pitch stays within 80 degrees of level, where a rotation has only one reading as pitch,
    // heading and roll, so the input itself can be the expected value.
    for (float x = -80; x <= 80; x += 16)
        for (float y = -180; y < 180; y += 30)
            for (float z = -180; z < 180; z += 30) {
                const Vec3 in{x, y, z};
                const Vec3 out = Quat::fromEuler(in).euler();
                ASSERT_TRUE(inDegreeRange(out));
                // An input of -180 reads back as 180, so the comparison has to go round the
                // circle.
                ASSERT_TRUE(anglesNear(out, in, 2e-3f)) << x << ", " << y << ", " << z;
            }
}

struct AxisCase {
    float degrees;
    Vec3 axis, v, expected;
};

TEST(Quat, AngleAxis) {
    const AxisCase cases[] = {
        {90, Vec3::up(), Vec3::forward(), Vec3::right()},
        {90, {0, 2, 0}, Vec3::forward(), Vec3::right()},  // the axis need not be unit length
        {-90, Vec3::up(), Vec3::forward(), Vec3::left()},
        {180, Vec3::right(), Vec3::up(), Vec3::down()},
        {90, Vec3::right(), Vec3::forward(), Vec3::down()},
        {-90, Vec3::forward(), Vec3::up(), Vec3::right()},
        {120, {1, 1, 1}, Vec3::right(), Vec3::up()},
        {360, {0.3f, 0.4f, 0.5f}, {1, 2, 3}, {1, 2, 3}},
        {45, Vec3::zero(), {1, 2, 3}, {1, 2, 3}},  // no axis: no rotation
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(vecNear(Quat::angleAxis(c.degrees, c.axis) * c.v, c.expected, 1e-5f))
            << c.degrees << " about (" << c.axis.x << ", " << c.axis.y << ", " << c.axis.z << ")";
    }
    for (float d : {0.f, 0.01f, 1.f, 30.f, 90.f, 179.f}) {
        EXPECT_NEAR(angle(Quat::identity(), Quat::angleAxis(d, Vec3{1, 2, 3})), d, 1e-3f);
    }
    // The angle between rotations takes the short way round.
    EXPECT_NEAR(angle(Quat::identity(), Quat::angleAxis(270, Vec3::up())), 90.f, 1e-3f);
    EXPECT_NEAR(angle(Quat::angleAxis(10, Vec3::up()), Quat::angleAxis(-20, Vec3::up())), 30.f, 1e-3f);
}

TEST(Quat, InverseAndNormalized) {
    const Quat q = Quat::fromEuler(20, -70, 35);
    EXPECT_TRUE(sameRotation(q * q.inverse(), Quat::identity(), 1e-3f));
    const Vec3 v{0.5f, -2, 7};
    EXPECT_TRUE(vecNear(q.inverse() * (q * v), v, 1e-5f));
    // Scaling all four components keeps the rotation's direction, so normalizing has to give back
    // q.
    const Quat big{q.x * 3, q.y * 3, q.z * 3, q.w * 3};
    const Quat n = big.normalized();
    EXPECT_NEAR(dot(n, n), 1.f, 1e-6f);
    EXPECT_TRUE(sameRotation(n, q, 1e-3f));
    // A zero quaternion has no direction to keep, so the result is the identity instead of a
    // division by zero.
    EXPECT_EQ((Quat{0, 0, 0, 0}).normalized(), Quat::identity());
    // The identity is (0, 0, 0, 1), so the dot product picks out w.
    EXPECT_NEAR(dot(Quat::identity(), q), q.w, 1e-7f);
}

TEST(Quat, LocalAxes) {
    const Quat q = Quat::fromEuler(0, 90, 0);
    EXPECT_TRUE(vecNear(q.forward(), Vec3::right()));
    // A right turn of 90 degrees carries the local right axis round to the world's back, while up,
    // the axis of the turn, does not move.
    EXPECT_TRUE(vecNear(q.right(), Vec3::back()));
    EXPECT_TRUE(vecNear(q.up(), Vec3::up()));
}

struct LookCase {
    Vec3 forward, up, expectedEuler;
};

TEST(Quat, LookRotation) {
    const LookCase cases[] = {
        {Vec3::forward(), Vec3::up(), {0, 0, 0}},      {{0, 0, 5}, Vec3::up(), {0, 0, 0}},
        {Vec3::right(), Vec3::up(), {0, 90, 0}},       {Vec3::left(), Vec3::up(), {0, 270, 0}},
        {Vec3::back(), Vec3::up(), {0, 180, 0}},       {{1, 0, 1}, Vec3::up(), {0, 45, 0}},
        {{0, -1, 1}, Vec3::up(), {45, 0, 0}},     // looking down is positive pitch
        {{0, 1, -1}, Vec3::up(), {315, 180, 0}},  // up and behind
        {Vec3::forward(), Vec3::right(), {0, 0, 270}}, {Vec3::forward(), Vec3::left(), {0, 0, 90}},
        {Vec3::forward(), {0, 1, 1}, {0, 0, 0}},  // up is made perpendicular to forward
    };
    for (const auto& c : cases) {
        const Quat q = Quat::lookRotation(c.forward, c.up);
        EXPECT_TRUE(vecNear(q.forward(), c.forward.normalized()))
            << c.forward.x << ", " << c.forward.y << ", " << c.forward.z;
        EXPECT_TRUE(anglesNear(q.euler(), c.expectedEuler, 2e-3f))
            << c.forward.x << ", " << c.forward.y << ", " << c.forward.z;
        EXPECT_NEAR(dot(q, q), 1.f, 1e-5f);
    }
    EXPECT_EQ(Quat::lookRotation(Vec3::zero()), Quat::identity());
}

TEST(Quat, LookRotationWithForwardParallelToUp) {
    struct Case {
        Vec3 forward, up;
    };
    const Case cases[] = {
        {Vec3::up(), Vec3::up()},      {Vec3::down(), Vec3::up()},      {{0, 3, 0}, Vec3::up()},
        {Vec3::right(), Vec3::left()}, {Vec3::forward(), Vec3::back()},
    };
    for (const auto& c : cases) {
        const Quat q = Quat::lookRotation(c.forward, c.up);
        ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
        EXPECT_NEAR(dot(q, q), 1.f, 1e-5f);
        EXPECT_TRUE(vecNear(q.forward(), c.forward.normalized()));
    }
    // Looking straight up or down keeps the heading and only pitches.
    EXPECT_TRUE(anglesNear(Quat::lookRotation(Vec3::up()).euler(), Vec3{270, 0, 0}));
    EXPECT_TRUE(anglesNear(Quat::lookRotation(Vec3::down()).euler(), Vec3{90, 0, 0}));
}

TEST(Quat, LookRotationRebuildsARotationFromItsAxes) {
    for (float x = -80; x <= 80; x += 40)
        for (float y = -180; y < 180; y += 60)
            for (float z = -180; z < 180; z += 60) {
                const Quat q = Quat::fromEuler(x, y, z);
                ASSERT_TRUE(sameRotation(Quat::lookRotation(q.forward(), q.up()), q, 1e-2f))
                    << x << ", " << y << ", " << z;
            }
}

TEST(Quat, FromToRotation) {
    EXPECT_TRUE(sameRotation(Quat::fromToRotation(Vec3::forward(), Vec3::right()), Quat::angleAxis(90, Vec3::up())));
    EXPECT_TRUE(sameRotation(Quat::fromToRotation(Vec3::forward(), Vec3::forward()), Quat::identity()));
    // Opposite directions on the level turn about up, so the roof stays on top.
    const Quat around = Quat::fromToRotation(Vec3::forward(), Vec3::back());
    EXPECT_TRUE(vecNear(around * Vec3::forward(), Vec3::back()));
    EXPECT_TRUE(vecNear(around.up(), Vec3::up()));
    // Here the turn cannot be about up, so just the end direction is checked; which way the
    // rotation goes round is left open.
    EXPECT_TRUE(vecNear(Quat::fromToRotation(Vec3::up(), Vec3::down()) * Vec3::up(), Vec3::down()));
    // The vectors in a pair differ in length, since only their directions should count.
    const Vec3 pairs[][2] = {{{1, 2, 3}, {-3, 0.5f, 2}}, {{0, 0, 1}, {0, -1, 0.01f}}, {{5, 0, 0}, {0, 0, 0.2f}}};
    for (const auto& p : pairs) {
        const Quat q = Quat::fromToRotation(p[0], p[1]);
        EXPECT_TRUE(vecNear(q * p[0].normalized(), p[1].normalized(), 1e-5f));
        // The check above would also accept an extra twist about the target direction. Requiring
        // the rotation's angle to equal the angle between the vectors rules that out.
        EXPECT_NEAR(angle(q, Quat::identity()), angle(p[0], p[1]), 1e-2f);
    }
}

TEST(Quat, RotateTowardsStepsWithoutOvershootAndStopsExactly) {
    const Quat from = Quat::identity();
    const Quat to = Quat::angleAxis(90, Vec3::up());
    const Quat step = rotateTowards(from, to, 30);
    EXPECT_NEAR(angle(from, step), 30.f, 1e-3f);
    EXPECT_TRUE(sameRotation(step, Quat::angleAxis(30, Vec3::up())));
    // A step larger than what is left returns the target itself, so exact equality holds. The
    // 90.01 keeps the check from depending on how a remainder of exactly 90 rounds.
    EXPECT_EQ(rotateTowards(from, to, 90.01f), to);
    EXPECT_EQ(rotateTowards(from, to, 500), to);
    EXPECT_EQ(rotateTowards(from, to, 0), from);
    // A negative step stays put instead of turning away from the target.
    EXPECT_EQ(rotateTowards(from, to, -10), from);

    // 7-degree steps reach 90 on the 13th step, exactly, and never pass it.
    Quat q = from;
    int steps = 0;
    float remaining = angle(q, to);
    // The limit of 100 ends the loop if the target is never hit exactly. Twelve steps cover 84
    // degrees, and the thirteenth has 6 left and lands on it.
    while (!(q == to) && steps < 100) {
        q = rotateTowards(q, to, 7);
        ++steps;
        const float now = angle(q, to);
        // Strictly less, so a step that makes no progress fails at once.
        ASSERT_LT(now, remaining);
        ASSERT_LE(angle(from, q), 90.f + 1e-3f);
        remaining = now;
    }
    EXPECT_EQ(steps, 13);
    EXPECT_EQ(q, to);

    // The same rotation written negated is already reached.
    const Quat negated{-to.x, -to.y, -to.z, -to.w};
    // Either sign is a correct answer here, hence the comparison by rotation and not by
    // components.
    EXPECT_TRUE(sameRotation(rotateTowards(to, negated, 1), to));
    // Takes the short way: from 0 towards 270 (= -90) about up the first step turns left.
    const Quat left = rotateTowards(from, Quat::angleAxis(270, Vec3::up()), 10);
    EXPECT_TRUE(sameRotation(left, Quat::angleAxis(-10, Vec3::up())));
}

TEST(Quat, SlerpAndNlerp) {
    const Quat a = Quat::identity();
    const Quat b = Quat::angleAxis(90, Vec3::up());
    EXPECT_TRUE(sameRotation(slerp(a, b, 0.5f), Quat::angleAxis(45, Vec3::up())));
    EXPECT_TRUE(sameRotation(lerp(a, b, 0.5f), Quat::angleAxis(45, Vec3::up())));
    for (float t : {0.f, 0.1f, 0.25f, 0.6f, 1.f}) {
        EXPECT_NEAR(angle(a, slerp(a, b, t)), 90.f * t, 1e-2f) << t;  // constant angular speed
        const Quat n = lerp(a, b, t);
        EXPECT_NEAR(dot(n, n), 1.f, 1e-5f);
        EXPECT_NEAR(angle(a, n) + angle(n, b), 90.f, 1e-2f) << t;  // stays on the arc
    }
    // Clamped versus unclamped.
    EXPECT_TRUE(sameRotation(slerp(a, b, 2.f), b));
    EXPECT_TRUE(sameRotation(slerp(a, b, -1.f), a));
    EXPECT_TRUE(sameRotation(lerp(a, b, 2.f), b));
    EXPECT_TRUE(sameRotation(slerpUnclamped(a, b, 2.f), Quat::angleAxis(180, Vec3::up())));
    EXPECT_TRUE(sameRotation(slerpUnclamped(a, b, -0.5f), Quat::angleAxis(-45, Vec3::up())));

    // Shortest path: 0 to 270 about up goes through -45, not 135.
    const Quat c = Quat::angleAxis(270, Vec3::up());
    EXPECT_TRUE(sameRotation(slerp(a, c, 0.5f), Quat::angleAxis(-45, Vec3::up())));
    EXPECT_TRUE(sameRotation(lerp(a, c, 0.5f), Quat::angleAxis(-45, Vec3::up())));
    // Nearly equal rotations interpolate smoothly too.
    const Quat d = Quat::angleAxis(0.02f, Vec3::right());
    EXPECT_NEAR(angle(a, slerp(a, d, 0.5f)), 0.01f, 1e-3f);
}

TEST(Quat, ApproxEqualTreatsNegatedAsTheSame) {
    const Quat q = Quat::fromEuler(15, 100, -40);
    EXPECT_TRUE(approxEqual(q, Quat{-q.x, -q.y, -q.z, -q.w}, 1e-3f));
    // The tolerance is in degrees: a turn of 0.3 is inside 0.5, and the turn of 1 on the next line
    // is outside.
    EXPECT_TRUE(approxEqual(q, q * Quat::angleAxis(0.3f, Vec3::up()), 0.5f));
    EXPECT_FALSE(approxEqual(q, q * Quat::angleAxis(1.f, Vec3::up()), 0.5f));
    // Half a turn is as far apart as two rotations can be, and their dot product is 0. Ignoring
    // the sign of the dot product must not make them look equal.
    EXPECT_FALSE(approxEqual(Quat::identity(), Quat::angleAxis(180, Vec3::up()), 1.f));
}

}  // namespace
}  // namespace convoy
