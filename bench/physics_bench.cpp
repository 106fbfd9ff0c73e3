// One physics step of a full level, and the sensor rays of five cars.
//
// The level is settled for four seconds first, so people standing still have come to rest
// (and gone to sleep) as they would while waiting at a stop. Every step the cars and their
// trailers are driven by writing their positions, as the game's train code does; the walking
// variant also writes every person's position each step (small circles, so the scene stays
// the same however many iterations run).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/physics/physics.h"

using namespace convoy;

namespace {

// A level's worth of physics: 5 cars (dynamic boxes), 300 people (dynamic capsules), 40
// trailers (kinematic trigger boxes), 200 static boxes (ground, walls, props).
struct FullLevel {
    World world;
    std::vector<GameObject*> cars, people, trailers;

    FullLevel() {
        auto staticBox = [&](Vec3 p, Vec3 s) {
            GameObject& o = world.create("Static");
            o.transform().setPosition(p);
            o.addComponent<BoxCollider>().size = s;
        };
        staticBox({0, -0.5f, 0}, {200, 1, 200});
        for (int i = 0; i < 4; ++i) {  // walls
            const float a = i * 90.0f;
            const Vec3 n = Quat::angleAxis(a, Vec3::up()) * Vec3::forward();
            GameObject& o = world.create("Wall");
            o.transform().setPositionAndRotation(n * 95.0f + Vec3{0, 1, 0}, Quat::angleAxis(a, Vec3::up()));
            o.addComponent<BoxCollider>().size = {190, 2, 1};
        }
        for (int i = 0; i < 195; ++i)  // props on a grid
            staticBox({-84.0f + (i % 15) * 12.0f, 0.5f, -84.0f + (i / 15) * 13.0f}, {1.5f, 1, 1.5f});

        for (int i = 0; i < 5; ++i) {
            GameObject& car = world.create("Car");
            car.transform().setPosition({-40.0f + i * 20.0f, 0.6f, 0});
            auto& rb = car.addComponent<Rigidbody>();
            rb.mass = 1000;
            rb.freezeRotation = true;
            car.addComponent<BoxCollider>().size = {2, 1.2f, 4};
            cars.push_back(&car);
        }
        for (int i = 0; i < 300; ++i) {
            GameObject& p = world.create("Person");
            p.transform().setPosition({-90.0f + (i % 20) * 9.0f + 3.0f, 0.9f, -80.0f + (i / 20) * 11.0f + 5.0f});
            auto& rb = p.addComponent<Rigidbody>();
            rb.freezeRotation = true;
            auto& c = p.addComponent<CapsuleCollider>();
            c.radius = 0.3f;
            c.height = 1.8f;
            people.push_back(&p);
        }
        for (int i = 0; i < 40; ++i) {
            GameObject& t = world.create("Trailer");
            t.transform().setPosition(cars[size_t(i % 5)]->transform().position() - Vec3{0, 0, 4.0f + 3.0f * (i / 5)});
            auto& rb = t.addComponent<Rigidbody>();
            rb.isKinematic = true;
            rb.useGravity = false;
            auto& c = t.addComponent<BoxCollider>();
            c.size = {1.8f, 1.2f, 2.5f};
            c.isTrigger = true;
            trailers.push_back(&t);
        }
        for (int i = 0; i < 200; ++i) world.frame(World::kFixedStep);  // settle on the ground
    }

    // What the game's physics ticks do before the step: cars and trailers moved by position,
    // and people too when they walk (1 m circles at 1 m/s, each starting at its own angle).
    void moveEverything(int tick, bool peopleWalk) {
        const float s = 0.02f * std::sin(tick * 0.05f);
        for (GameObject* c : cars) c->transform().setPosition(c->transform().position() + Vec3{s, 0, 0.16f});
        if (peopleWalk) {
            for (size_t i = 0; i < people.size(); ++i) {
                const float a = tick * 0.02f + float(i);
                Transform& t = people[i]->transform();
                t.setPosition(t.position() + Vec3{0.02f * std::cos(a), 0, 0.02f * std::sin(a)});
            }
        }
        for (size_t i = 0; i < trailers.size(); ++i) {
            Transform& t = trailers[i]->transform();
            t.setPosition(t.position() + Vec3{s, 0, 0.16f});
        }
        if (tick % 200 == 199) {  // stay on the map
            for (GameObject* c : cars) c->transform().setPosition(c->transform().position() - Vec3{0, 0, 32});
            for (GameObject* t : trailers) t->transform().setPosition(t->transform().position() - Vec3{0, 0, 32});
        }
    }
};

}  // namespace

static void stepFullLevel(benchmark::State& state, bool peopleWalk) {
    FullLevel level;
    auto& physics = level.world.system<PhysicsWorld>();
    int tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        level.moveEverything(tick++, peopleWalk);
        state.ResumeTiming();
        physics.physicsStep(World::kFixedStep);
    }
    state.counters["pairs"] = physics.touchingPairCount();
    state.counters["colliders"] = physics.colliderCount();
}

// People standing (at rest), cars and trailers driving.
static void BM_PhysicsStepFullLevel(benchmark::State& state) { stepFullLevel(state, false); }
BENCHMARK(BM_PhysicsStepFullLevel)->Unit(benchmark::kMicrosecond);

// Everyone moving: the 300 people walk by position writes every step.
static void BM_PhysicsStepFullLevelWalking(benchmark::State& state) { stepFullLevel(state, true); }
BENCHMARK(BM_PhysicsStepFullLevelWalking)->Unit(benchmark::kMicrosecond);

static void BM_Raycasts40(benchmark::State& state) {
    FullLevel level;
    auto& physics = level.world.system<PhysicsWorld>();
    int hits = 0;
    for (auto _ : state) {
        for (GameObject* car : level.cars) {
            const Transform& t = car->transform();
            const Vec3 origin = t.transformPoint({0, 0.2f, 1.5f});
            for (int r = 0; r < 8; ++r) {
                const float angle = -90.0f + r * (180.0f / 7.0f);
                const Vec3 dir = Quat::angleAxis(angle, Vec3::up()) * t.forward();
                RaycastHit hit;
                hits += physics.raycast(origin, dir, r % 2 ? 13.0f : 5.0f, hit) ? 1 : 0;
            }
        }
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hitsPerRun"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_Raycasts40)->Unit(benchmark::kMicrosecond);

// Static colliders heaped on one another: thousands of boxes and some trigger boxes on one
// object with no rigid body, and one car driving through them. Pairs of two static colliders
// make no events, so a step costs about what the same colliders apart cost.
static void BM_PhysicsStepOverlappingStatics(benchmark::State& state) {
    World world;
    GameObject& heap = world.create("Heap");
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        auto& c = heap.addComponent<BoxCollider>();
        c.center = {float(i % 7) * 0.1f, float(i % 5) * 0.1f, float(i % 11) * 0.1f};
        c.size = {4, 1, 4};
        c.isTrigger = i % 10 == 0;
    }
    GameObject& car = world.create("Car");
    car.transform().setPosition({-20, 0.6f, 0});
    auto& rb = car.addComponent<Rigidbody>();
    rb.isKinematic = true;
    car.addComponent<BoxCollider>().size = {2, 1.2f, 4};
    auto& physics = world.system<PhysicsWorld>();
    physics.physicsStep(World::kFixedStep);
    int tick = 0;
    for (auto _ : state) {
        car.transform().setPosition({-20.0f + float(tick++ % 400) * 0.1f, 0.6f, 0});
        physics.physicsStep(World::kFixedStep);
    }
    state.counters["colliders"] = physics.colliderCount();
    state.counters["candidates"] = physics.pairCensus().triggerCandidates;
}
BENCHMARK(BM_PhysicsStepOverlappingStatics)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
