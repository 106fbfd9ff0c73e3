// One frame plus one physics tick of a level: 5 trains of 10 trailers, 200 waiting people,
// everyone with real colliders and bodies in the physics world. BM_LevelTick drives the cars
// with their real controllers (the player's PlayerController on a turning scripted stick, the
// rivals' EnemyAI); BM_LevelTickWritten moves them by position writes, so the difference is
// the drivers' share. BM_LevelPhysicsStep steps the physics world alone on the same scene,
// and BM_RivalThink runs the four rivals' driver and train steps of one physics tick alone.
// BM_LevelTickTrains/N is BM_LevelTick with N trailers a car, riders full: past about 13 a
// train is longer than its circuit and laps over itself.
// BM_LevelTickTiles/N is BM_LevelTick on a map N times as big at the same density: one world
// holding N copies of the level side by side, 80 units apart, two to a row (ground, walls, pens,
// the 200 people, the five cars and their trains, riders full, all built by the same code at an
// offset), but one game manager, scoreboard, sequencer and player, as the game has one of each.
// In the copies past the first the player's car is one more rival ("Madison" again, alone in
// its pen), driven by its EnemyAI, so that every copy does about the same work. /1 is
// BM_LevelTick. The controller-driven benches time the same frames every iteration (see
// runLevelTick).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "driving/enemy_ai.h"
#include "driving/player_controller.h"
#include "driving/wheel_trail.h"
#include "game/game_manager.h"
#include "level/passenger.h"
#include "level/point_spawner_manual.h"
#include "level/ui_manager.h"
#include "platform/anim/anim.h"
#include "platform/core/input.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/effects.h"
#include "platform/store/store.h"
#include "platform/ui/joystick.h"
#include "train/enemy_actions.h"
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

// The map: 70 x 70 inside "MapBoundary" walls, as in "Level 1". Each car drives its own circuit
// (a circle of radius 6 at 8 units a second, about the cars' speed), fenced by low walls so that
// the walking people, who turn on a wall, stay out of the way and the trains do not grow. The
// pens leave a rival's driver room to turn away from their walls without folding its train.
constexpr float kHalfMap = 35.0f;
constexpr float kLoopRadius = 6.0f;
constexpr float kPenHalf = 10.5f;
constexpr float kCarSpeed = 8.0f;
const Vec3 kLoopCentres[5] = {{-22, 0, -22}, {22, 0, -22}, {-22, 0, 22}, {22, 0, 22}, {0, 0, 0}};
// The copies of a tiled level lie this far apart, their grounds meeting, two to a row and the
// whole centred on the origin: far from it a float's step grows past the tolerance by which a
// pair counts as carried rigidly, and the far copies would measure more pairs than the near.
constexpr float kTileStride = 2 * kHalfMap + 10;
int gTiles = 1;  // copies in the level being built
Vec3 tileOffset(int tile) {
    const int columns = gTiles > 1 ? 2 : 1, rows = (gTiles + columns - 1) / columns;
    return {kTileStride * (float(tile % columns) - 0.5f * float(columns - 1)), 0,
            kTileStride * (float(tile / columns) - 0.5f * float(rows - 1))};
}

void makeWall(World& w, Vec3 centre, Vec3 size) {
    GameObject& wall = w.create("Wall");
    wall.setTag("MapBoundary");
    wall.transform().setPosition(centre);
    wall.addComponent<BoxCollider>().size = size;
}

// Four walls around a square of this half size, one unit high.
void makeFence(World& w, Vec3 centre, float half) {
    makeWall(w, centre + Vec3{0, 0.5f, half}, {2 * half, 1, 0.4f});
    makeWall(w, centre + Vec3{0, 0.5f, -half}, {2 * half, 1, 0.4f});
    makeWall(w, centre + Vec3{half, 0.5f, 0}, {0.4f, 1, 2 * half});
    makeWall(w, centre + Vec3{-half, 0.5f, 0}, {0.4f, 1, 2 * half});
}

// 200 waiting people spread over the free part of the map, at least 2.5 units apart (a level's
// people stand apart, not in a crowd), half of them walking, all facing ways of their own.
std::vector<std::pair<Vec3, float>> waitingPlaces() {
    std::vector<std::pair<Vec3, float>> out;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    while (out.size() < 200) {
        const Vec3 p{(next() * 2 - 1) * (kHalfMap - 1.5f), 0.05f, (next() * 2 - 1) * (kHalfMap - 1.5f)};
        const float yaw = next() * 360.0f;
        bool free = true;
        for (const Vec3& c : kLoopCentres)
            if (std::fabs(p.x - c.x) < kPenHalf + 1.5f && std::fabs(p.z - c.z) < kPenHalf + 1.5f) free = false;
        for (const auto& [q, _] : out)
            if ((p - q).sqrLength() < 2.5f * 2.5f) free = false;
        if (free) out.push_back({p, yaw});
    }
    return out;
}

struct BenchLevel {
    std::unique_ptr<Store> store = Store::inMemory();
    World w;
    std::vector<Train*> cars;
    std::vector<TrailerActions*> trailers;
    bool ok = true;
    int trailersPerCar;
    int tiles;
    int ridersPerCar() const { return 4 + 4 * trailersPerCar; }
    // Car i drives round the circuit of its pen, in its copy of the level.
    static Vec3 loopCentre(size_t car) { return kLoopCentres[car % 5] + tileOffset(int(car / 5)); }

    explicit BenchLevel(int trailersEach = 10, int tileCount = 1) : trailersPerCar(trailersEach), tiles(tileCount) {
        Store::setCurrent(store.get());
        gTiles = tileCount;
        std::vector<GameObject*> made;
        w.registerScene("Bench Level", [&made, tileCount](World& w) {
            GameObject* tmpl = nullptr;
            for (int tile = 0; tile < tileCount; ++tile) {
                const Vec3 off = tileOffset(tile);
                GameObject& ground = w.create("Ground");
                ground.setTag("Ground");
                ground.transform().setPosition(off + Vec3{0, -0.5f, 0});
                ground.addComponent<BoxCollider>().size = {2 * kHalfMap + 10, 1, 2 * kHalfMap + 10};
                makeFence(w, off, kHalfMap);
                for (const Vec3& c : kLoopCentres) makeFence(w, c + off, kPenHalf);
                if (!tmpl) tmpl = &makeTrailerTemplate(w);
                const char* tags[] = {"Player", "William", "Ashley", "Joshua", "Madison"};
                for (int c = 0; c < 5; ++c) {
                    // Past the first copy the player's place holds one more rival.
                    const char* tag = tile > 0 && c == 0 ? "Madison" : tags[c];
                    std::string name = std::string("Car") + tags[c];
                    if (tile > 0) name += " " + std::to_string(tile);
                    GameObject& car = w.create(name);
                    made.push_back(&car);
                    car.setTag(tag);
                    car.transform().setPosition(kLoopCentres[c] + off + Vec3{kLoopRadius, 0, 0});
                    auto& rb = car.addComponent<Rigidbody>();
                    rb.isKinematic = true;
                    rb.useGravity = false;
                    car.addComponent<BoxCollider>().size = {1.6f, 1.1f, 3.0f};
                    car.addComponent<WheelTrail>();
                    ObjectList* seats = nullptr;
                    if (tile == 0 && c == 0) {
                        auto& pa = car.addComponent<PlayerActions>();
                        pa._trailerPrefab = TemplateRef{tmpl->ref(), "Trailer"};
                        seats = &pa.Seats;
                    } else {
                        auto& ea = car.addComponent<EnemyActions>();
                        ea.playerName = tag;
                        ea._trailerPrefab = TemplateRef{tmpl->ref(), "Trailer"};
                        seats = &ea.Seats;
                    }
                    for (int k = 0; k < 4; ++k) {
                        GameObject& seat = w.create("CarSeat", &car);
                        seat.transform().setLocalPosition({-0.45f + 0.3f * float(k), 1.5f, -0.6f});
                        seats->add(seat.ref());
                    }
                }
                if (tile == 0) {
                    w.create("GameManager").addComponent<GameManager>();
                    w.create("UI").addComponent<UIManager>();
                    w.create("Points").addComponent<PointSpawnerManual>();
                }
                int i = 0;
                for (const auto& [at, yaw] : waitingPlaces()) {
                    GameObject& p = makePerson(w, at + off, i++ % 2 == 0);
                    p.transform().setRotation(Quat::fromEuler({0, yaw, 0}));
                }
            }
        });
        w.loadScene("Bench Level");
        GameManager::instance->setIsPlaying(true);
        for (GameObject* car : made) {
            cars.push_back(car->getComponent<Train>());
        }
        // The riders, 44 a car for 10 trailers, boarded by driving over them while the car goes
        // round, and the trailers strung out along the circuit behind it (a trailer is 18 ticks
        // of path behind the one before).
        for (int i = 0; i < ridersPerCar(); ++i) {
            for (const Train* v : cars) makePerson(w, v->gameObject().transform().position(), false);
            driveCars();
            w.frame(0.02f);
        }
        for (int i = 0; i < 200 + 18 * std::max(0, trailersPerCar - 10); ++i) {
            driveCars();
            w.frame(0.02f);
        }
        for (const Train* v : cars) {
            ok = ok && v->TrailerParts.count() == trailersPerCar && v->Passengers.count() == ridersPerCar();
            for (const Ref<GameObject>& t : v->TrailerParts)
                if (GameObject* o = t.get()) trailers.push_back(o->getComponent<TrailerActions>());
        }
    }
    ~BenchLevel() {
        Input::instance().setScriptedStick(std::nullopt);
        Store::setCurrent(nullptr);
    }

    // From here on the cars drive themselves: the player's controller follows a stick turned
    // round the circuit, the rivals' drivers see their pens' walls and turn away from them.
    std::vector<EnemyAI*> rivals;
    void giveControllers() {
        GameObject& player = cars[0]->gameObject();
        auto& stick = w.create("Joystick").addComponent<Joystick>();
        stick.kind = JoystickKind::Floating;
        auto& pc = player.addComponent<PlayerController>();
        pc._turningRate = 240.0f;
        pc._joystickFloating = Ref<Joystick>(&stick);
        for (size_t c = 1; c < cars.size(); ++c) {
            auto& ai = cars[c]->gameObject().addComponent<EnemyAI>();
            // The rival car template's sensor set-up.
            ai.frontSensorPosition = {0, 0.4f, 0};
            ai.sensorLength = 8.0f;
            ai.frontSensorAngle = 60.0f;
            rivals.push_back(&ai);
        }
        w.frame(0.02f);  // their creation and start
    }
    float stickAngle = 0;
    void turnStick() {
        stickAngle += kCarSpeed / kLoopRadius * World::kFixedStep;
        Input::instance().setScriptedStick(Vec2{std::sin(stickAngle + 1.5708f), std::cos(stickAngle + 1.5708f)});
    }

    float angle = 0;
    void driveCars() {
        angle += kCarSpeed / kLoopRadius * World::kFixedStep;
        for (size_t c = 0; c < cars.size(); ++c) {
            const Vec3 at = loopCentre(c) + Vec3{std::cos(angle), 0, -std::sin(angle)} * kLoopRadius;
            const float heading = angle * 180.0f / 3.14159265f + 180.0f;  // along the circle
            cars[c]->gameObject().transform().setPositionAndRotation(at, Quat::fromEuler({0, heading, 0}));
        }
    }
    // The trains' own position writes of a physics tick: path step and seating.
    void moveTrains() {
        for (Train* v : cars) {
            v->SeatThePassengers();
            v->TrainPath();
        }
        for (TrailerActions* t : trailers) t->SeatThePassengers();
    }
    bool trainsIntact() const {
        for (const Train* v : cars)
            if (v->TrailerParts.count() != trailersPerCar || v->Passengers.count() != ridersPerCar()) return false;
        return true;
    }
};

// Touching pairs after the run, by make (trigger-trigger, trigger-solid, solid-solid), and the work
// behind them (Bullet's broadphase pairs and manifolds, the overlapping boxes of pairs with a
// trigger); CONVOY_PAIR_CENSUS=1 also prints them by body kinds.
void reportPairs(benchmark::State& state, const PhysicsWorld& physics) {
    const PhysicsWorld::PairCensus c = physics.pairCensus();
    const char* kinds[] = {"static", "kinematic", "dynamic"};
    const char* makes[] = {"solid-solid", "trigger-solid", "trigger-trigger"};
    int total[3] = {};
    for (int t = 0; t < 3; ++t)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                total[t] += c.touching[t][a][b];
                if (std::getenv("CONVOY_PAIR_CENSUS") && c.touching[t][a][b])
                    std::fprintf(stderr, "%-16s %-9s-%-9s %5d\n", makes[t], kinds[a], kinds[b], c.touching[t][a][b]);
            }
    state.counters["ss"] = total[0];
    state.counters["ts"] = total[1];
    state.counters["tt"] = total[2];
    state.counters["bpPairs"] = c.broadphasePairs;
    state.counters["manifolds"] = c.manifolds;
    state.counters["triggerBoxes"] = c.triggerCandidates;
    state.counters["measured"] = c.triggersMeasured;
}

// Under their controllers the cars drive a chaotic course: a run that timed frames as they
// came would time other frames the longer it ran. So every iteration builds the level anew,
// plays the same warm-up untimed (the first few hundred frames under the controllers cost about
// twice the rest: the cars leave the circles they were written round and find their own way
// round the pens), and times the same frames after it; an iteration is those frames, and the
// perFrame counter is one of them. Where the cars stand afterwards must be the same every time.
constexpr int kWarmUpFrames = 500;
constexpr int kTimedFrames = 250;

double carsSignature(const BenchLevel& level) {
    double sum = 0;
    for (const Train* v : level.cars) {
        const Vec3 p = v->gameObject().transform().position();
        sum = sum * 3.0 + double(p.x) + 7.0 * double(p.z);
    }
    return sum;
}

void runLevelTick(benchmark::State& state, int trailersEach, int tiles) {
    std::optional<double> firstSignature;
    for (auto _ : state) {
        state.PauseTiming();
        auto level = std::make_unique<BenchLevel>(trailersEach, tiles);
        if (!level->ok) {
            state.ResumeTiming();
            state.SkipWithError("train not built");
            break;
        }
        level->giveControllers();
        for (int i = 0; i < kWarmUpFrames; ++i) {
            level->turnStick();
            level->w.frame(0.02f);
        }
        state.ResumeTiming();
        for (int i = 0; i < kTimedFrames; ++i) {
            level->turnStick();
            level->w.frame(0.02f);
        }
        state.PauseTiming();
        const double signature = carsSignature(*level);
        if (!firstSignature) firstSignature = signature;
        reportPairs(state, level->w.system<PhysicsWorld>());
        // Driving themselves, the cars may meet a person who walked into their pen: the riders
        // counter tells how far the trains grew.
        int passengers = 0;
        for (const Train* v : level->cars) passengers += v->Passengers.count();
        state.counters["riders"] = passengers;
        level.reset();
        state.ResumeTiming();
        if (signature != *firstSignature) {
            state.SkipWithError("the timed frames differ from one iteration to the next");
            break;
        }
    }
    state.counters["perFrame"] = benchmark::Counter(kTimedFrames, benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
}

void BM_LevelTick(benchmark::State& state) { runLevelTick(state, 10, 1); }
BENCHMARK(BM_LevelTick)->Unit(benchmark::kMillisecond);

void BM_LevelTickTrains(benchmark::State& state) { runLevelTick(state, int(state.range(0)), 1); }
BENCHMARK(BM_LevelTickTrains)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_LevelTickTiles(benchmark::State& state) {
    runLevelTick(state, 10, int(state.range(0)));
    state.counters["perTile"] = benchmark::Counter(double(kTimedFrames) * double(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_LevelTickTiles)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_LevelTickWritten(benchmark::State& state) {
    BenchLevel level;
    if (!level.ok) state.SkipWithError("train not built");
    for (auto _ : state) {
        level.driveCars();
        level.w.frame(0.02f);
    }
    reportPairs(state, level.w.system<PhysicsWorld>());
    if (!level.trainsIntact()) state.SkipWithError("the trains changed during the run");
}
BENCHMARK(BM_LevelTickWritten)->Unit(benchmark::kMicrosecond);

void BM_RivalThink(benchmark::State& state) {
    BenchLevel level;
    if (!level.ok) state.SkipWithError("train not built");
    level.giveControllers();
    for (int i = 0; i < 100; ++i) {
        level.turnStick();
        level.w.frame(0.02f);
    }
    std::vector<EnemyActions*> trains;
    for (EnemyAI* ai : level.rivals) trains.push_back(ai->getComponent<EnemyActions>());
    for (auto _ : state) {
        for (size_t r = 0; r < level.rivals.size(); ++r) {
            level.rivals[r]->onPhysicsTick();
            trains[r]->onPhysicsTick();
        }
    }
}
BENCHMARK(BM_RivalThink)->Unit(benchmark::kMicrosecond);

void BM_LevelPhysicsStep(benchmark::State& state) {
    BenchLevel level;
    if (!level.ok) state.SkipWithError("train not built");
    PhysicsWorld& physics = level.w.system<PhysicsWorld>();
    for (auto _ : state) {
        level.driveCars();
        level.moveTrains();
        physics.physicsStep(0.02f);
    }
    reportPairs(state, physics);
}
BENCHMARK(BM_LevelPhysicsStep)->Unit(benchmark::kMicrosecond);

}  // namespace
