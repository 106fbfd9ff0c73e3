// The peer of BM_PhysicsStepFullLevel and its walking twin: the same world stepped by Bullet
// alone, as a program written straight against Bullet would: one btDiscreteDynamicsWorld with
// Bullet's own dispatcher, broadphase and solver, the same shapes, masses, drag, sleeping
// thresholds and solver iterations as the physics world gives them, and the same position
// writes before each step. Our figures are read as multiples of these, measured in the same run.
//
// The trailers are kinematic bodies that make contacts but no response (Bullet's usual
// trigger), and see the statics too, as our triggers do. Statics sleep, as ours do. A pair touches when a contact point of
// its manifold lies within the touch margin; the counter must match our "pairs".
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "full_level.h"
#include "platform/core/world.h"

using namespace convoy;

namespace {

constexpr float kDt = World::kFixedStep;
// As the physics world sets them.
constexpr int kSolverIterations = 6;
constexpr float kSleepThreshold = 0.01f;  // units (radians) per second, linear and angular
constexpr float kAngularDrag = 0.05f;     // a Rigidbody's default, per second
constexpr float kTouchMargin = 0.01f;

btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }

// A scene author's drag (v /= 1 + drag * dt per step) as Bullet's damping fraction per second.
float dampingFor(float drag) { return 1.0f - std::pow(1.0f / (1.0f + drag * kDt), 1.0f / kDt); }

struct RawBulletLevel {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<btRigidBody*> cars, people, trailers;

    RawBulletLevel() {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = kSolverIterations;
        for (const bench::LevelPiece& piece : bench::fullLevelPieces()) add(piece);
        for (int i = 0; i < bench::kFullLevelSettleSteps; ++i) world.stepSimulation(kDt, 0, kDt);
    }
    ~RawBulletLevel() {
        for (auto& o : objects) world.removeCollisionObject(o.get());
    }

    void add(const bench::LevelPiece& piece) {
        using Role = bench::LevelPiece::Role;
        if (piece.shape == bench::LevelPiece::Shape::Box)
            shapes.push_back(std::make_unique<btBoxShape>(bt(piece.size * 0.5f)));
        else shapes.push_back(std::make_unique<btCapsuleShape>(piece.radius, piece.height - 2 * piece.radius));
        btCollisionShape* shape = shapes.back().get();
        const Quat q = piece.rotation;
        const btTransform pose(btQuaternion(q.x, q.y, q.z, q.w), bt(piece.position));
        if (piece.role == Role::Static) {
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(shape);
            o->setWorldTransform(pose);
            world.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter,
                                     btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            // Bullet leaves a static object awake, and a body asleep on it would be tested
            // against it every step; asleep, like the physics world's statics, the pair rests.
            o->forceActivationState(ISLAND_SLEEPING);
            objects.push_back(std::move(o));
            return;
        }
        const float mass = piece.kinematic ? 0.0f : piece.mass;
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        auto body = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, shape, inertia));
        body->setWorldTransform(pose);
        body->setInterpolationWorldTransform(pose);
        body->setDamping(0, dampingFor(kAngularDrag));
        body->setSleepingThresholds(kSleepThreshold, kSleepThreshold);
        if (piece.freezeRotation) body->setAngularFactor(0);
        if (piece.kinematic) {
            body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT |
                                    (piece.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
            world.addRigidBody(body.get(), btBroadphaseProxy::KinematicFilter, btBroadphaseProxy::AllFilter);
        } else {
            world.addRigidBody(body.get());
        }
        std::vector<btRigidBody*>* lists[] = {nullptr, &cars, &people, &trailers};
        lists[int(piece.role)]->push_back(body.get());
        objects.push_back(std::move(body));
    }

    // A position write: a dynamic body is put there with its velocity kept, a kinematic one is
    // moved there and Bullet takes its velocity from the move.
    static void moveBy(btRigidBody& body, Vec3 by) {
        btTransform pose = body.getWorldTransform();
        pose.setOrigin(pose.getOrigin() + bt(by));
        body.setWorldTransform(pose);
        if (!body.isKinematicObject()) body.setInterpolationWorldTransform(pose);
        body.activate(true);
    }

    void moveEverything(int tick, bool peopleWalk) {
        const Vec3 drive = bench::driveStep(tick);
        for (btRigidBody* c : cars) moveBy(*c, drive);
        if (peopleWalk)
            for (size_t i = 0; i < people.size(); ++i) moveBy(*people[i], bench::walkStep(tick, i));
        for (btRigidBody* t : trailers) moveBy(*t, drive);
        if (bench::setsBack(tick)) {
            for (btRigidBody* c : cars) moveBy(*c, bench::setBackStep());
            for (btRigidBody* t : trailers) {
                moveBy(*t, bench::setBackStep());
                t->setInterpolationWorldTransform(t->getWorldTransform());  // a jump, not a motion
            }
        }
    }

    int touchingPairs() {
        int n = 0;
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            for (int j = 0; j < m->getNumContacts(); ++j)
                if (m->getContactPoint(j).getDistance() <= kTouchMargin) {
                    ++n;
                    break;
                }
        }
        return n;
    }
};

void stepRawBullet(benchmark::State& state, bool peopleWalk) {
    RawBulletLevel level;
    int tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        level.moveEverything(tick++, peopleWalk);
        state.ResumeTiming();
        level.world.stepSimulation(kDt, 0, kDt);
    }
    state.counters["pairs"] = level.touchingPairs();
    state.counters["colliders"] = double(level.objects.size());
}

// People standing (at rest), cars and trailers driving.
void BM_RawBulletFullLevel(benchmark::State& state) { stepRawBullet(state, false); }
BENCHMARK(BM_RawBulletFullLevel)->Unit(benchmark::kMicrosecond);

// Everyone moving: the 300 people walk by position writes every step.
void BM_RawBulletFullLevelWalking(benchmark::State& state) { stepRawBullet(state, true); }
BENCHMARK(BM_RawBulletFullLevelWalking)->Unit(benchmark::kMicrosecond);

}  // namespace
