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

#include "full_level.h"
#include "platform/physics/physics.h"

using namespace convoy;

namespace {

// The full level of full_level.h as scene objects with physics components.
struct FullLevel {
    World world;
    std::vector<GameObject*> cars, people, trailers;

    FullLevel() {
        const char* names[] = {"Static", "Car", "Person", "Trailer"};
        for (const bench::LevelPiece& piece : bench::fullLevelPieces()) {
            GameObject& o = world.create(names[int(piece.role)]);
            o.transform().setPositionAndRotation(piece.position, piece.rotation);
            if (piece.role != bench::LevelPiece::Role::Static) {
                auto& rb = o.addComponent<Rigidbody>();
                rb.mass = piece.mass;
                rb.freezeRotation = piece.freezeRotation;
                rb.isKinematic = piece.kinematic;
                rb.useGravity = !piece.kinematic;
            }
            Collider* c = nullptr;
            if (piece.shape == bench::LevelPiece::Shape::Box) {
                auto& box = o.addComponent<BoxCollider>();
                box.size = piece.size;
                c = &box;
            } else {
                auto& capsule = o.addComponent<CapsuleCollider>();
                capsule.radius = piece.radius;
                capsule.height = piece.height;
                c = &capsule;
            }
            c->isTrigger = piece.trigger;
            std::vector<GameObject*>* lists[] = {nullptr, &cars, &people, &trailers};
            if (auto* list = lists[int(piece.role)]) list->push_back(&o);
        }
        for (int i = 0; i < bench::kFullLevelSettleSteps; ++i) world.frame(World::kFixedStep);  // settle on the ground
    }

    // What the game's physics ticks do before the step.
    void moveEverything(int tick, bool peopleWalk) {
        const Vec3 drive = bench::driveStep(tick);
        for (GameObject* c : cars) c->transform().setPosition(c->transform().position() + drive);
        if (peopleWalk) {
            for (size_t i = 0; i < people.size(); ++i) {
                Transform& t = people[i]->transform();
                t.setPosition(t.position() + bench::walkStep(tick, i));
            }
        }
        for (GameObject* t : trailers) t->transform().setPosition(t->transform().position() + drive);
        if (bench::setsBack(tick)) {
            for (GameObject* c : cars) c->transform().setPosition(c->transform().position() + bench::setBackStep());
            for (GameObject* t : trailers) t->transform().setPosition(t->transform().position() + bench::setBackStep());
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
