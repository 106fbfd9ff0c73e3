// One frame plus one physics tick of a level: 5 trains of 10 trailers, 200 waiting people,
// everyone with real colliders and bodies in the physics world. BM_LevelPhysicsStep steps
// the physics world alone on the same scene, so the difference is the game's own share.
#include <benchmark/benchmark.h>

#include "game/game_manager.h"
#include "level/passenger.h"
#include "level/point_spawner_manual.h"
#include "platform/anim/anim.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/effects.h"
#include "platform/store/store.h"
#include "screens/ui_manager.h"
#include "train/player_actions.h"
#include "train/trailer_actions.h"

using namespace convoy;
using namespace game;

namespace {

GameObject& makeTrailerTemplate(World& w) {
    GameObject& tmpl = w.createTemplate("Trailer");
    auto& rb = tmpl.addComponent<Rigidbody>();
    rb.isKinematic = true;
    rb.useGravity = false;
    auto& box = tmpl.addComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = {1.4f, 1.0f, 2.2f};
    box.center = {0, 0.6f, 0};
    tmpl.addComponent<Animator>();
    auto& unit = tmpl.addComponent<TrailerActions>();
    for (int k = 0; k < 4; ++k) {
        GameObject& seat = w.create("Seat", &tmpl);
        seat.transform().setLocalPosition({-0.45f + 0.3f * float(k), 1.2f, 0});
        unit.seats.add(seat.ref());
        unit.passengers.add({});
    }
    return tmpl;
}

// A person as the template makes one: falling body, trigger sphere, solid capsule,
// animator, two trails.
GameObject& makePerson(World& w, Vec3 at, bool moving) {
    GameObject& p = w.create("Person");
    p.setTag("Person");
    p.transform().setPosition(at);
    p.addComponent<Rigidbody>().freezeRotation = true;
    auto& trigger = p.addComponent<SphereCollider>();
    trigger.isTrigger = true;
    trigger.radius = 0.6f;
    trigger.center = {0, 0.9f, 0};
    auto& sub = p.addComponent<CapsuleCollider>();
    sub.radius = 0.35f;
    sub.height = 1.8f;
    sub.center = {0, 0.9f, 0};
    p.addComponent<Animator>();
    auto& c = p.addComponent<Passenger>();
    c.isMoving = moving;
    c.subCollider = &sub;
    for (int i = 0; i < 2; ++i) {
        auto& trail = w.create("Trail", &p).addComponent<ParticleSystem>();
        trail.playOnAwake = false;
        trail.rate = 6;
        c._trails.add(&trail);
    }
    return p;
}

struct BenchLevel {
    std::unique_ptr<Store> store = Store::inMemory();
    World w;
    std::vector<PlayerActions*> cars;
    bool ok = true;

    BenchLevel() {
        Store::setCurrent(store.get());
        w.registerScene("Bench Level", [](World& w) {
            GameObject& ground = w.create("Ground");
            ground.setTag("Ground");
            ground.transform().setPosition({0, -0.5f, 0});
            ground.addComponent<BoxCollider>().size = {400, 1, 400};
            GameObject& tmpl = makeTrailerTemplate(w);
            const char* tags[] = {"Player", "William", "Ashley", "Joshua", "Madison"};
            for (int c = 0; c < 5; ++c) {
                GameObject& car = w.create(std::string("Car") + tags[c]);
                car.setTag(tags[c]);
                car.transform().setPosition({-100.0f + 40.0f * float(c), 0, -150});
                auto& rb = car.addComponent<Rigidbody>();
                rb.isKinematic = true;
                rb.useGravity = false;
                car.addComponent<BoxCollider>().size = {1.6f, 1.1f, 3.0f};
                auto& pa = car.addComponent<PlayerActions>();
                for (int k = 0; k < 4; ++k) {
                    GameObject& seat = w.create("CarSeat", &car);
                    seat.transform().setLocalPosition({-0.45f + 0.3f * float(k), 1.5f, -0.6f});
                    pa.Seats.add(seat.ref());
                }
                pa._trailerPrefab = TemplateRef{tmpl.ref(), "Trailer"};
            }
            w.create("GameManager").addComponent<GameManager>();
            w.create("UI").addComponent<UIManager>();
            w.create("Points").addComponent<PointSpawnerManual>();
            // 200 waiting people over the middle of the map, half of them walking.
            for (int i = 0; i < 200; ++i)
                makePerson(w, {-60.0f + 6.0f * float(i % 20), 0.05f, -60.0f + 6.0f * float(i / 20)}, i % 2 == 0);
        });
        w.loadScene("Bench Level");
        GameManager::instance->setIsPlaying(true);
        for (const char* name : {"CarPlayer", "CarWilliam", "CarAshley", "CarJoshua", "CarMadison"})
            cars.push_back(w.find(name)->getComponent<PlayerActions>());
        // 44 riders per car, boarded by driving over them: 10 trailers each.
        for (PlayerActions* pa : cars) {
            for (int i = 0; i < 44; ++i) {
                makePerson(w, pa->transform().position(), false);
                w.frame(0.02f);
            }
        }
        for (int i = 0; i < 30; ++i) w.frame(0.02f);
        for (PlayerActions* pa : cars) ok = ok && pa->TrailerParts.count() == 10 && pa->Passengers.count() == 44;
    }
    ~BenchLevel() { Store::setCurrent(nullptr); }

    float z = 0;
    void driveCars() {
        z += 0.1f;
        for (PlayerActions* pa : cars) {
            Vec3 p = pa->transform().position();
            pa->transform().setPosition({p.x, 0, -150.0f + z});
        }
    }
};

void BM_LevelTick(benchmark::State& state) {
    BenchLevel level;
    if (!level.ok) state.SkipWithError("train not built");
    for (auto _ : state) {
        level.driveCars();
        level.w.frame(0.02f);
    }
}
BENCHMARK(BM_LevelTick)->Unit(benchmark::kMicrosecond);

void BM_LevelPhysicsStep(benchmark::State& state) {
    BenchLevel level;
    if (!level.ok) state.SkipWithError("train not built");
    PhysicsWorld& physics = level.w.system<PhysicsWorld>();
    for (auto _ : state) {
        level.driveCars();
        physics.physicsStep(0.02f);
    }
}
BENCHMARK(BM_LevelPhysicsStep)->Unit(benchmark::kMicrosecond);

}  // namespace
