#include "full_level.h"

#include <cmath>

namespace convoy::bench {

std::vector<LevelPiece> fullLevelPieces() {
    std::vector<LevelPiece> out;
    auto staticBox = [&](Vec3 p, Vec3 s, Quat q) {
        LevelPiece b;
        b.position = p;
        b.rotation = q;
        b.size = s;
        out.push_back(b);
    };
    staticBox({0, -0.5f, 0}, {200, 1, 200}, Quat::identity());  // ground
    for (int i = 0; i < 4; ++i) {                               // walls
        const float a = i * 90.0f;
        const Vec3 n = Quat::angleAxis(a, Vec3::up()) * Vec3::forward();
        staticBox(n * 95.0f + Vec3{0, 1, 0}, {190, 2, 1}, Quat::angleAxis(a, Vec3::up()));
    }
    for (int i = 0; i < 195; ++i)  // props on a grid
        staticBox({-84.0f + (i % 15) * 12.0f, 0.5f, -84.0f + (i / 15) * 13.0f}, {1.5f, 1, 1.5f}, Quat::identity());

    std::vector<Vec3> carsAt;
    for (int i = 0; i < 5; ++i) {
        LevelPiece car;
        car.role = LevelPiece::Role::Car;
        car.position = {-40.0f + i * 20.0f, 0.6f, 0};
        car.size = {2, 1.2f, 4};
        car.mass = 1000;
        car.freezeRotation = true;
        out.push_back(car);
        carsAt.push_back(car.position);
    }
    for (int i = 0; i < 300; ++i) {
        LevelPiece p;
        p.role = LevelPiece::Role::Person;
        p.shape = LevelPiece::Shape::Capsule;
        p.position = {-90.0f + (i % 20) * 9.0f + 3.0f, 0.9f, -80.0f + (i / 20) * 11.0f + 5.0f};
        p.radius = 0.3f;
        p.height = 1.8f;
        p.freezeRotation = true;
        out.push_back(p);
    }
    for (int i = 0; i < 40; ++i) {  // eight behind each car
        LevelPiece t;
        t.role = LevelPiece::Role::Trailer;
        t.position = carsAt[size_t(i % 5)] - Vec3{0, 0, 4.0f + 3.0f * float(i / 5)};
        t.size = {1.8f, 1.2f, 2.5f};
        t.kinematic = true;
        t.trigger = true;
        out.push_back(t);
    }
    return out;
}

Vec3 driveStep(int tick) { return {0.02f * std::sin(tick * 0.05f), 0, 0.16f}; }

Vec3 walkStep(int tick, size_t person) {
    const float a = tick * 0.02f + float(person);
    return {0.02f * std::cos(a), 0, 0.02f * std::sin(a)};
}

}  // namespace convoy::bench
