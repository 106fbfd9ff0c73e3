#pragma once
// Whether two collider shapes touch, in closed form: the physics world answers every pair with a
// trigger in it this way (triggers only need touching or not, a point and a normal), leaving
// Bullet the solid pairs that need a response.
#include <cstddef>

#include "platform/math/quat.h"
#include "platform/math/vec3.h"

namespace convoy {

// A collider's shape where it stands, in world units. Set the shape and pose, then place() it:
// the tests below read the world axes and core segment it works out once per pose.
struct ShapePose {
    enum class Type : int { Box, Sphere, Capsule };
    // The pose first, in 64 bytes: a pair carried rigidly is recognised by the two poses alone, and
    // that is what every step reads of most pairs. Then what the tests read of a round shape.
    Vec3 pos{};
    Quat rot{};
    Vec3 axes[3]{};  // placed: the shape's own x, y and z in the world
    Type type = Type::Box;
    float radius = 0;       // a sphere's or capsule's radius
    Vec3 core0{}, core1{};  // placed: the ends of a round shape's core segment (a sphere's centre)
    Vec3 half{};            // a box's half size
    float halfSegment = 0;  // a capsule: from its middle to the centre of either cap
    int axis = 1;           // a capsule's long axis in its own frame: 0 x, 1 y, 2 z

    void place() noexcept;
    // Placed with its rotation at origin + rot * offset (a collider's centre off its object).
    void place(Vec3 origin, Vec3 offset) noexcept;
};
static_assert(offsetof(ShapePose, type) == 64, "the pose fills the first cache line");

struct ShapeContact {
    Vec3 point{};     // between the two surfaces
    Vec3 normal{};    // unit, from b towards a
    float depth = 0;  // negative while overlapping
};

// Pairs with a round shape in them touch from just within this gap, as Bullet's solid tests
// report them; two spheres and two boxes touch from the moment they meet.
constexpr float kShapeTouchMargin = 0.01f;

bool shapesTouch(const ShapePose& a, const ShapePose& b, ShapeContact& out);

// A sphere or capsule against a box, reported up to a gap of reach (Bullet's solid pairs keep
// points a little further apart than triggers need): the normal from the box towards the round
// shape, and the point on the box's surface.
bool roundOnBox(const ShapePose& round, const ShapePose& box, float reach, ShapeContact& out, Vec3& onBox);

// The world box around the shape.
void shapeBounds(const ShapePose& s, Vec3& min, Vec3& max);

}  // namespace convoy
