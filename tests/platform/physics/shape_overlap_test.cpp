#include <gtest/gtest.h>

#include <string>

#include "platform/physics/shape_overlap.h"

using namespace convoy;

namespace {

ShapePose box(Vec3 at, Vec3 half, Vec3 euler = {}) {
    ShapePose s;
    s.type = ShapePose::Type::Box;
    s.pos = at;
    s.rot = Quat::fromEuler(euler);
    s.half = half;
    // Comes last, after pose and size are set. The bounds test later reads axes, core0 and core1,
    // which no builder writes itself.
    s.place();
    return s;
}

ShapePose sphere(Vec3 at, float radius) {
    ShapePose s;
    s.type = ShapePose::Type::Sphere;
    s.pos = at;
    s.rot = Quat::identity();
    s.radius = radius;
    s.place();
    return s;
}

// Upright unless turned: radius, and the distance from its middle to either cap centre.
ShapePose capsule(Vec3 at, float radius, float halfSegment, Vec3 euler = {}) {
    ShapePose s;
    s.type = ShapePose::Type::Capsule;
    s.pos = at;
    s.rot = Quat::fromEuler(euler);
    s.radius = radius;
    s.halfSegment = halfSegment;
    // Index 1 is y, so an unturned capsule with radius 0.5 and halfSegment 0.5 stands 2 high: its
    // segment plus a radius at each end.
    s.axis = 1;
    s.place();
    return s;
}

struct TouchCase {
    // Ends up in the generated test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    ShapePose a, b;
    bool touching;
    Vec3 normal;  // from b towards a
    // Signed: negative is how far the shapes overlap, positive a small gap that still counts as
    // touching.
    float depth;
    Vec3 point;
};

class ShapeTouch : public ::testing::TestWithParam<TouchCase> {};

TEST_P(ShapeTouch, GivesTouchingNormalDepthAndPoint) {
    const TouchCase& tc = GetParam();
    ShapeContact c;
    ASSERT_EQ(shapesTouch(tc.a, tc.b, c), tc.touching);
    // For pairs apart the table's normal, depth and point are only fillers, so nothing more is
    // compared.
    if (!tc.touching) return;
    EXPECT_TRUE(approxEqual(c.normal, tc.normal, 1e-4f)) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
    EXPECT_NEAR(c.depth, tc.depth, 1e-4f);
    EXPECT_TRUE(approxEqual(c.point, tc.point, 1e-3f)) << c.point.x << " " << c.point.y << " " << c.point.z;
    // Asked the other way round, the same contact with the normal turned.
    ShapeContact back;
    // The point is not compared here, because for two boxes it depends on which one is a.
    ASSERT_TRUE(shapesTouch(tc.b, tc.a, back));
    EXPECT_TRUE(approxEqual(back.normal, -tc.normal, 1e-4f));
    EXPECT_NEAR(back.depth, tc.depth, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShapeTouch,
    ::testing::Values(
        // The point of two boxes is the corner of a reaching deepest into b, halfway out.
        TouchCase{
            "boxOnBox", box({0, 1.9f, 0}, {1, 1, 1}), box({0, 0, 0}, {1, 1, 1}), true, {0, 1, 0}, -0.1f, {1, 0.95f, 1}},
        TouchCase{"boxesApart", box({2.05f, 0, 0}, {1, 1, 1}), box({0, 0, 0}, {1, 1, 1}), false, {}, 0, {}},
        TouchCase{"turnedBoxEdgeJustApart",
                  box({0, 2.42f, 0}, {1, 1, 1}, {45, 0, 0}),
                  box({0, 0, 0}, {1, 1, 1}),
                  false,
                  {},
                  0,
                  {}},
        TouchCase{"sphereOnBox",
                  sphere({0, 1.4f, 0}, 0.5f),
                  box({0, 0, 0}, {1, 1, 1}),
                  true,
                  {0, 1, 0},
                  -0.1f,
                  {0, 0.95f, 0}},
        TouchCase{"sphereCentreInsideBox",
                  sphere({0, 0.8f, 0}, 0.5f),
                  box({0, 0, 0}, {1, 1, 1}),
                  true,
                  {0, 1, 0},
                  -0.7f,
                  {0, 0.65f, 0}},
        TouchCase{"capsuleLyingOnBox",
                  capsule({0, 1.3f, 0}, 0.4f, 0.5f, {0, 0, 90}),
                  box({0, 0, 0}, {1, 1, 1}),
                  true,
                  {0, 1, 0},
                  -0.1f,
                  {0, 0.95f, 0}},
        TouchCase{"capsuleJustOffABoxTouches",
                  capsule({0, 1.905f, 0}, 0.4f, 0.5f),
                  box({0, 0, 0}, {1, 1, 1}),
                  true,
                  {0, 1, 0},
                  0.005f,
                  {0, 1.0025f, 0}},
        TouchCase{"spheresJustApartDoNot", sphere({1.005f, 0, 0}, 0.5f), sphere({0, 0, 0}, 0.5f), false, {}, 0, {}},
        TouchCase{"spheresOverlapping",
                  sphere({0.8f, 0, 0}, 0.5f),
                  sphere({0, 0, 0}, 0.5f),
                  true,
                  {1, 0, 0},
                  -0.2f,
                  {0.4f, 0, 0}},
        // Side by side, the closest points are taken at the lower end of the stretch they share.
        TouchCase{"parallelCapsules",
                  capsule({0.9f, 0.3f, 0}, 0.5f, 0.5f),
                  capsule({0, 0, 0}, 0.5f, 0.5f),
                  true,
                  {1, 0, 0},
                  -0.1f,
                  {0.45f, -0.2f, 0}},
        TouchCase{"capsuleEndOnSphere",
                  capsule({0, 1.6f, 0}, 0.3f, 0.8f),
                  sphere({0, 0, 0}, 0.6f),
                  true,
                  {0, 1, 0},
                  -0.1f,
                  {0, 0.55f, 0}},
        TouchCase{"crossedCapsulesApart",
                  capsule({0, 1.2f, 0}, 0.5f, 1, {90, 0, 0}),
                  capsule({0, 0, 0}, 0.5f, 1, {0, 0, 90}),
                  false,
                  {},
                  0,
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShapeBounds, HoldTheShapeTurnedAnyWay) {
    const ShapePose shapes[] = {box({1, 2, 3}, {0.5f, 1, 2}, {30, 60, 10}), sphere({-1, 0, 2}, 0.7f),
                                capsule({0, 1, 0}, 0.3f, 0.9f, {20, 0, 70})};
    for (const ShapePose& s : shapes) {
        Vec3 lo, hi;
        shapeBounds(s, lo, hi);
        // Every corner of a box, and every cap's extreme point, lies inside.
        for (int i = 0; i < 8; ++i) {
            Vec3 p = s.pos;
            if (s.type == ShapePose::Type::Box) {
                // The three bits of i choose the signs along the box's own axes: i = 5 gives +x,
                // -y, +z.
                p += s.axes[0] * (i & 1 ? s.half.x : -s.half.x) + s.axes[1] * (i & 2 ? s.half.y : -s.half.y) +
                     s.axes[2] * (i & 4 ? s.half.z : -s.half.z);
            } else {
                // Bit 0 picks the cap and the next two bits the direction: i = 5 gives core1 and
                // +z.
                const Vec3 end = i & 1 ? s.core1 : s.core0;
                const Vec3 dir[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}};
                p = end + dir[(i >> 1) & 3] * s.radius;
            }
            // The slack absorbs float rounding where a sampled point lies exactly on the bound.
            EXPECT_GE(p.x, lo.x - 1e-5f);
            EXPECT_GE(p.y, lo.y - 1e-5f);
            EXPECT_GE(p.z, lo.z - 1e-5f);
            EXPECT_LE(p.x, hi.x + 1e-5f);
            EXPECT_LE(p.y, hi.y + 1e-5f);
            EXPECT_LE(p.z, hi.z + 1e-5f);
        }
    }
}

}  // namespace
