#pragma once
// A level's worth of physics as plain data, and the position writes that drive it each step:
// 5 cars (dynamic boxes), 300 people (dynamic capsules), 40 trailers (kinematic trigger boxes),
// 200 static boxes (ground, walls, props). The engine's physics benchmarks and the plain Bullet
// ones build their worlds from this one list, so the two always step the same world.
#include <cstddef>
#include <vector>

#include "platform/math/math.h"

namespace convoy::bench {

struct LevelPiece {
    enum class Role { Static, Car, Person, Trailer };
    enum class Shape { Box, Capsule };
    Role role = Role::Static;
    Shape shape = Shape::Box;
    Vec3 position{};
    Quat rotation = Quat::identity();
    Vec3 size{1, 1, 1};  // a box's edges
    float radius = 0;    // a capsule's, with its height end to end, caps included
    float height = 0;
    float mass = 1;  // dynamic pieces
    bool kinematic = false;
    bool trigger = false;
    bool freezeRotation = false;
};

// The pieces in the order they are made: statics, cars, people, trailers.
std::vector<LevelPiece> fullLevelPieces();

// Steps of settling before the first timed step: people come to rest and go to sleep.
constexpr int kFullLevelSettleSteps = 200;

// What a step writes before it is taken: cars and trailers moved by position, people too when
// they walk (1 m circles at 1 m/s, each from its own angle), and every 200 steps the cars and
// trailers are set back so they stay on the map.
Vec3 driveStep(int tick);
Vec3 walkStep(int tick, size_t person);
inline bool setsBack(int tick) { return tick % 200 == 199; }
inline Vec3 setBackStep() { return {0, 0, -32}; }

}  // namespace convoy::bench
