// The Bullet side of the physics world.
//
// Layout in Bullet: every Rigidbody with solid colliders is one btRigidBody whose shape holds
// them (its own and those on descendants without a nearer body), as the collider's own shape
// when there is one at the body's origin, else as a compound. Static solid colliders are
// separate btCollisionObjects that follow their transforms.
//
// Triggers are not in Bullet at all: a pair with a trigger in it needs no response, only whether
// it touches, so every such pair is found by our own sort and sweep over collider boxes and
// answered in closed form (shape_overlap.h) after each step, and kept from step to step
// (pair_table.h) so that pairs carried rigidly together are not measured again. A body without
// solids (a rider whose colliders are all triggers, a trailer in a train) is not in Bullet
// either: the physics world moves it itself, with the same gravity, drag and sleeping rules.
//
// Bodies at rest go to sleep (Bullet deactivation). A solid pair of two sleeping or static
// objects is not recomputed: its manifold, and so its touching state and its "continue" events,
// carry on unchanged. Anything that could change such a pair wakes the bodies involved: a
// transform or velocity write, a flag change, a contact with an awake body (Bullet's islands),
// and a static collider that is added, moved or removed (everything around it).
#include "platform/physics/physics.h"

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/core/log.h"
#include "platform/core/prefetch.h"
#include "platform/physics/box_sweep.h"
#include "platform/physics/pair_table.h"
#include "platform/physics/shape_overlap.h"

namespace convoy {

namespace {

constexpr float kTouchMargin = kShapeTouchMargin;  // contact points this far apart still touch
constexpr float kTeleportDistance = 5.0f;  // kinematic jumps beyond this carry no velocity
// Below these speeds for two seconds a body sleeps: far under anything a player could see move.
constexpr float kSleepLinear = 0.01f;      // units per second
constexpr float kSleepAngular = 0.01f;     // radians per second
constexpr float kWakeReach = 0.05f;        // around a changed static collider
// A trigger pair whose colliders kept their relative pose within these since it was measured is
// not measured again.
constexpr float kRigidPosTolerance = 1e-4f;
constexpr float kRigidTurnTolerance = 1e-5f;

// Bullet's broadphase groups: only a dynamic body makes a solid pair.
enum Group : int {
    kStaticSolid = 1,
    kKinematicSolid = 2,
    kDynamicSolid = 4,
};
int maskOf(int group) { return group == kDynamicSolid ? (kStaticSolid | kKinematicSolid | kDynamicSolid) : kDynamicSolid; }

btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Vec3 cv(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
Quat cq(const btQuaternion& q) { return {float(q.x()), float(q.y()), float(q.z()), float(q.w())}; }
btTransform bt(Vec3 p, Quat q) { return btTransform(bt(q), bt(p)); }

Vec3 absv(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float comp(Vec3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

bool nearlySame(Vec3 a, Vec3 b) { return approxEqual(a, b, 1e-5f); }
bool nearlySame(Quat a, Quat b) {
    const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return d >= 1.0f - 1e-6f;
}

// Unity-style drag (v /= 1 + drag * dt per step) as Bullet's per-second damping fraction.
float dampingFor(float drag) {
    if (!(drag > 0.0f)) return 0.0f;
    const float perStep = 1.0f / (1.0f + drag * World::kFixedStep);
    return clamp01(1.0f - std::pow(perStep, 1.0f / World::kFixedStep));
}

struct ShapeParams {
    Collider::Shape type = Collider::Shape::Box;
    Vec3 center{};
    Vec3 dims{};
    Vec3 scale{1, 1, 1};
    bool operator==(const ShapeParams&) const = default;
};

// The shape of a collider of this type, as its fields and its object's scale are now.
ShapeParams readParams(const Collider& c, Vec3 scale, Collider::Shape type) {
    ShapeParams p;
    p.type = type;
    p.center = c.center;
    p.scale = scale;
    switch (p.type) {
    case Collider::Shape::Box: p.dims = static_cast<const BoxCollider&>(c).size; break;
    case Collider::Shape::Sphere: p.dims = {static_cast<const SphereCollider&>(c).radius, 0, 0}; break;
    case Collider::Shape::Capsule: {
        const auto& k = static_cast<const CapsuleCollider&>(c);
        p.dims = {k.radius, k.height, float(std::clamp<int32_t>(k.direction, 0, 2))};
        break;
    }
    }
    return p;
}

// Pairs are chosen by the broadphase groups. Two objects that are both asleep or static keep
// their last contacts (static objects count as asleep).
struct Dispatcher : btCollisionDispatcher {
    using btCollisionDispatcher::btCollisionDispatcher;
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        if (!a->isActive() && !b->isActive()) return false;
        return a->checkCollideWith(b) && b->checkCollideWith(a);
    }
};

// Our own pair tests keep one manifold of their own, with no time of impact.
class OwnManifoldAlgorithm : public btActivatingCollisionAlgorithm {
public:
    OwnManifoldAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                         const btCollisionObjectWrapper* w1)
        : btActivatingCollisionAlgorithm(ci, w0, w1),
          manifold_(m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject())) {}
    ~OwnManifoldAlgorithm() override {
        if (manifold_) m_dispatcher->releaseManifold(manifold_);
    }
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;
    }
    void getAllContactManifolds(btManifoldArray& out) override {
        if (manifold_) out.push_back(manifold_);
    }

protected:
    btPersistentManifold* manifold_;
};

// Capsule (or sphere-ended segment) against a box by closest points, much cheaper than the
// general convex test for the common case of people standing on the ground or against walls.
class CapsuleBoxAlgorithm : public OwnManifoldAlgorithm {
public:
    // The manifold runs capsule first, whichever way round the pair came.
    CapsuleBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                        const btCollisionObjectWrapper* w1, bool swapped)
        : OwnManifoldAlgorithm(ci, swapped ? w1 : w0, swapped ? w0 : w1), swapped_(swapped) {}

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo&, btManifoldResult* result) override {
        const btCollisionObjectWrapper* capW = swapped_ ? w1 : w0;
        const btCollisionObjectWrapper* boxW = swapped_ ? w0 : w1;
        const auto* cap = static_cast<const btCapsuleShape*>(capW->getCollisionShape());
        const auto* box = static_cast<const btBoxShape*>(boxW->getCollisionShape());
        result->setPersistentManifold(manifold_);

        ShapePose round, block;
        round.type = ShapePose::Type::Capsule;
        round.pos = cv(capW->getWorldTransform().getOrigin());
        round.rot = cq(capW->getWorldTransform().getRotation());
        round.radius = cap->getRadius();
        round.halfSegment = cap->getHalfHeight();
        round.axis = cap->getUpAxis();
        round.place();
        block.pos = cv(boxW->getWorldTransform().getOrigin());
        block.rot = cq(boxW->getWorldTransform().getRotation());
        block.half = cv(box->getHalfExtentsWithMargin());
        block.place();
        ShapeContact touch;
        Vec3 onBox;
        if (roundOnBox(round, block, manifold_->getContactBreakingThreshold(), touch, onBox) &&
            touch.depth < manifold_->getContactBreakingThreshold())
            result->addContactPoint(bt(touch.normal), bt(onBox), touch.depth);
        if (manifold_->getNumContacts()) result->refreshContactPoints();
    }

    struct CreateFunc : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* w0,
                                                       const btCollisionObjectWrapper* w1) override {
            void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CapsuleBoxAlgorithm));
            return new (mem) CapsuleBoxAlgorithm(ci, w0, w1, m_swapped);
        }
    };

private:
    bool swapped_;
};

// A body's pose after dt at its velocities. One that is not turning moves its origin only
// (Bullet would round-trip its rotation through a quaternion).
void advance(btRigidBody& body, btScalar dt, btTransform& out) {
    const btVector3& w = body.getAngularVelocity();
    if (w.x() == 0 && w.y() == 0 && w.z() == 0) {
        out.setBasis(body.getWorldTransform().getBasis());
        out.setOrigin(body.getWorldTransform().getOrigin() + body.getLinearVelocity() * dt);
    } else {
        body.predictIntegratedTransform(dt, out);
    }
}

// Bullet's damping, without the powers that leave a velocity as it is.
void applyDamping(btRigidBody& body, btScalar dt) {
    if (body.getLinearDamping() != 0)
        body.setLinearVelocity(body.getLinearVelocity() * btPow(1 - body.getLinearDamping(), dt));
    const btVector3& w = body.getAngularVelocity();
    if (body.getAngularDamping() != 0 && !(w.x() == 0 && w.y() == 0 && w.z() == 0))
        body.setAngularVelocity(w * btPow(1 - body.getAngularDamping(), dt));
}

// One step of a body that is not in Bullet's world (it has no solids, so nothing pushes it):
// what Bullet does to a body alone in its island — kinematic velocity from the pose it was
// moved to; damping, gravity and forces, motion; sleeping after two still seconds. True when
// it moved (a rider held in its seat does not: it is moved by position only).
bool stepOnItsOwn(btRigidBody& body, btScalar dt) {
    const btVector3 zero(0, 0, 0);
    bool moved = false;
    if (body.isKinematicObject()) {
        if (body.getActivationState() != ISLAND_SLEEPING) body.saveKinematicState(dt);
    } else if (body.isActive() && (body.getLinearVelocity() != zero || body.getAngularVelocity() != zero ||
                                   body.getGravity() != zero || body.getTotalForce() != zero ||
                                   body.getTotalTorque() != zero)) {
        const btVector3 v0 = body.getLinearVelocity(), w0 = body.getAngularVelocity();
        applyDamping(body, dt);
        body.applyGravity();
        body.setLinearVelocity(body.getLinearVelocity() + body.getTotalForce() * (body.getInvMass() * dt));
        body.setAngularVelocity(body.getAngularVelocity() +
                                body.getInvInertiaTensorWorld() * body.getTotalTorque() * dt * body.getAngularFactor());
        btTransform next;
        advance(body, dt, next);
        // A drift too slow to change a float of the pose (what a rider keeps from boarding)
        // leaves the body where it was written.
        const btTransform& now = body.getWorldTransform();
        moved = !(next.getOrigin() == now.getOrigin()) || !(next.getBasis() == now.getBasis()) ||
                !(body.getLinearVelocity() == v0) || !(body.getAngularVelocity() == w0);
        if (moved) body.proceedToTransform(next);
    }
    body.clearForces();
    body.updateDeactivation(dt);
    if (body.wantsSleeping() && body.getActivationState() != ISLAND_SLEEPING) {
        body.setActivationState(ISLAND_SLEEPING);
        if (!body.isKinematicObject()) {
            moved = moved || body.getLinearVelocity() != zero || body.getAngularVelocity() != zero;
            body.setLinearVelocity(zero);
            body.setAngularVelocity(zero);
        }
    }
    return moved;
}

// Bullet's world with cheaper motion steps: sleeping bodies are skipped, and a body that is not
// turning moves its origin only.
// Continuous collision is off for every body, so the continuous branch is left out. Boxes are
// kept current by the physics world itself (every pose it writes, every pose the step makes), so
// Bullet's pass over all of them before the collision step is left out too.
class DynamicsWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

protected:
    void updateAabbs() override {}

    void predictUnconstraintMotion(btScalar dt) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body->isStaticOrKinematicObject() || !body->isActive()) continue;
            applyDamping(*body, dt);
            advance(*body, dt, body->getInterpolationWorldTransform());
        }
    }

    void integrateTransforms(btScalar dt) override {
        btTransform next;
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            body->setHitFraction(1);
            if (!body->isActive() || body->isStaticOrKinematicObject()) continue;
            advance(*body, dt, next);
            body->proceedToTransform(next);
        }
    }
};

}  // namespace

struct PhysicsWorld::Impl {
    struct ColliderRec {
        Collider* c = nullptr;
        const Transform* t = nullptr;  // c's, kept here to be asked for without reading c first
        bool inUse = false;
        bool configured = false;
        uint32_t slot = 0;
        uint32_t serial = 0;
        int32_t body = -1;
        bool trigger = false;
        bool inBodyShape = false;
        bool onBodyObject = false;  // on the same object as its body's Rigidbody
        std::unique_ptr<btCollisionShape> shape;
        std::unique_ptr<btCollisionObject> object;  // static solid colliders
        ShapeParams params;
        GameObject* parent = nullptr;
        // Geometry in world units, and the shape's world pose (rays, bounds).
        Vec3 centerScaled{};
        Vec3 half{};
        float radius = 0, halfSegment = 0;
        int axis = 1;
        Vec3 pos{};
        Quat rot{};
        Vec3 seenPos{};  // the transform's pose behind pos and rot
        Quat seenRot{};
        // The contact hooks its object's and its body object's components override, as of
        // the world's structure version listensAt.
        uint32_t listens = 0;
        uint64_t listensAt = 0;
        // Pose relative to the body's object, when part of the body's shape.
        Vec3 localPos{};
        Quat localRot{};
    };
    struct BodyRec {
        Rigidbody* rb = nullptr;
        const Transform* t = nullptr;  // rb's
        bool inUse = false;
        uint32_t slot = 0;
        std::unique_ptr<btRigidBody> body;
        std::unique_ptr<btCompoundShape> compound;
        bool usesCompound = false;
        std::vector<int32_t> colliders;  // every attached collider
        std::vector<int32_t> solids;     // in shape order (compound child index)
        bool kinematic = false, gravity = true, freeze = false;
        float mass = 1, drag = 0, angularDrag = 0;
        Vec3 lastPos{}, lastVel{}, lastAngVel{};
        Quat lastRot{};
        bool inWorld = false;  // in Bullet's world: a body with solids
        bool onItsOwn = false;  // a body without solids, stepped by the physics world itself
        bool stillOnItsOwn = false;  // ... that did not move in the last step
        bool dirty = true;
        bool settled = false;  // asleep, and its resting pose already written back
    };

    btDefaultCollisionConfiguration config;
    Dispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btSphereShape placeholder{0.01f};
    CapsuleBoxAlgorithm::CreateFunc capsuleBox, boxCapsule;
    // What the sweep and the pair tests read of a collider, packed by collider record: its placed
    // shape and the box around it, and where it was at the last pass over the trigger pairs (a
    // pair that ends now ends at the point it had then): kept when it first moves after a pass.
    struct Placed {
        ShapePose shape;
        Vec3 passPos{};
        Quat passRot{};
        uint32_t movedBefore = 0;  // the pass before which it moved, if passPos is to be read
        Vec3 posAtPass(uint32_t pass) const { return movedBefore == pass ? passPos : shape.pos; }
        Quat rotAtPass(uint32_t pass) const { return movedBefore == pass ? passRot : shape.rot; }
    };
    std::vector<Placed> placed;
    // The world box around each collider's placed shape, by collider record: apart from the
    // rest, small, for the sweep to read in its own order.
    struct Bounds {
        Vec3 min{}, max{};
    };
    std::vector<Bounds> bounds;
    PairTable triggerPairs;
    uint32_t pass = 0;
    int touchingTriggerPairs = 0;
    BoxSweep sweep;           // every configured collider, for the pairs with a trigger in them
    bool sweepDirty = true;   // colliders came, went or changed make since the sweep was filled
    int triggerCandidates = 0;

    std::vector<ColliderRec> colliders;
    std::vector<int32_t> freeColliders;
    std::vector<BodyRec> bodies;
    std::vector<int32_t> freeBodies;
    uint32_t nextSerial = 1;
    bool structureDirty = false;
    int liveColliders = 0;

    Impl() {
        boxCapsule.m_swapped = true;
        dispatcher.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &capsuleBox);
        dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &boxCapsule);
        world.setForceUpdateAllAabbs(false);
        // Moving boxes are stretched along their motion (by their own half size), so a walking
        // person is re-filed in the broadphase every dozen steps instead of every other one.
        broadphase.setVelocityPrediction(1);
        // Discrete steps only (no body has a CCD threshold): boxes need not cover the motion.
        world.getDispatchInfo().m_useContinuous = false;
        world.getSolverInfo().m_numIterations = 6;
    }

    ~Impl() {
        for (auto& c : colliders)
            if (c.object && c.object->getBroadphaseHandle()) world.removeCollisionObject(c.object.get());
        for (auto& b : bodies)
            if (b.body && b.inWorld) world.removeRigidBody(b.body.get());
    }

    BodyKind kindOf(const ColliderRec& r) const {
        if (r.body < 0) return BodyKind::Static;
        return bodies[size_t(r.body)].kinematic ? BodyKind::Kinematic : BodyKind::Dynamic;
    }

    // Wakes every body whose box overlaps this one (a static collider appeared, moved or went).
    void wakeAround(btVector3 lo, btVector3 hi) {
        struct Waker : btBroadphaseAabbCallback {
            Impl* m;
            bool process(const btBroadphaseProxy* proxy) override {
                const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                const int body = o->getUserIndex2() - 1;
                if (body >= 0 && size_t(body) < m->bodies.size()) {
                    BodyRec& b = m->bodies[size_t(body)];
                    if (b.inUse && b.inWorld && !b.body->isActive()) b.body->activate(true);
                }
                return true;
            }
        } waker;
        waker.m = this;
        const btVector3 reach(kWakeReach, kWakeReach, kWakeReach);
        broadphase.aabbTest(lo - reach, hi + reach, waker);
    }
    void wakeAround(const btCollisionObject& o) {
        if (const btBroadphaseProxy* p = o.getBroadphaseHandle()) wakeAround(p->m_aabbMin, p->m_aabbMax);
    }

    uint32_t listenersOf(ColliderRec& r, uint64_t version) {
        if (r.listensAt != version) {
            uint32_t mask = 0;
            GameObject& own = r.c->gameObject();
            for (const auto& comp : own.components()) mask |= comp->typeInfo().hooks;
            if (r.body >= 0) {
                GameObject& bodyObject = bodies[size_t(r.body)].rb->gameObject();
                if (&bodyObject != &own)
                    for (const auto& comp : bodyObject.components()) mask |= comp->typeInfo().hooks;
            }
            r.listens = mask;
            r.listensAt = version;
        }
        return r.listens;
    }

    Vec3 velocityOf(const ColliderRec& r) const {
        if (r.body < 0) return {};
        const BodyRec& b = bodies[size_t(r.body)];
        return b.body ? cv(b.body->getLinearVelocity()) : Vec3{};
    }

    // Whether every contact point of this object belongs to one collider.
    bool singleShape(const btCollisionObject* o) const {
        if (o->getUserIndex() >= 0) return true;
        const int body = o->getUserIndex2() - 1;
        return body < 0 || !bodies[size_t(body)].usesCompound;
    }

    int32_t colliderOf(const btCollisionObject* o, int childIndex) const {
        const int own = o->getUserIndex();
        if (own >= 0) return own;
        const int body = o->getUserIndex2() - 1;
        if (body < 0) return -1;
        const BodyRec& b = bodies[size_t(body)];
        if (b.solids.empty()) return -1;
        if (!b.usesCompound) return b.solids[0];
        if (childIndex < 0 || size_t(childIndex) >= b.solids.size()) return -1;
        return b.solids[size_t(childIndex)];
    }

    // --- geometry --------------------------------------------------------------------------

    void buildShape(ColliderRec& r, const ShapeParams& p) {
        r.params = p;
        const Vec3 s = absv(p.scale);
        r.centerScaled = scale(p.center, p.scale);
        switch (p.type) {
        case Collider::Shape::Box: {
            r.half = scale(absv(p.dims), s) * 0.5f;
            const Vec3 h{std::max(r.half.x, 1e-4f), std::max(r.half.y, 1e-4f), std::max(r.half.z, 1e-4f)};
            auto box = std::make_unique<btBoxShape>(bt(h));
            box->setMargin(std::min(0.04f, 0.25f * std::min({h.x, h.y, h.z})));
            r.shape = std::move(box);
            break;
        }
        case Collider::Shape::Sphere:
            r.radius = std::max(std::fabs(p.dims.x) * std::max({s.x, s.y, s.z}), 1e-4f);
            r.shape = std::make_unique<btSphereShape>(r.radius);
            break;
        case Collider::Shape::Capsule: {
            r.axis = int(p.dims.z);
            const float sa = comp(s, r.axis);
            const float so = std::max(comp(s, (r.axis + 1) % 3), comp(s, (r.axis + 2) % 3));
            r.radius = std::max(std::fabs(p.dims.x) * so, 1e-4f);
            const float height = std::fabs(p.dims.y) * sa;
            r.halfSegment = std::max(0.0f, height * 0.5f - r.radius);
            const float cyl = r.halfSegment * 2.0f;
            if (r.axis == 0) r.shape = std::make_unique<btCapsuleShapeX>(r.radius, cyl);
            else if (r.axis == 2) r.shape = std::make_unique<btCapsuleShapeZ>(r.radius, cyl);
            else r.shape = std::make_unique<btCapsuleShape>(r.radius, cyl);
            break;
        }
        }
    }

    void refreshPose(ColliderRec& r) {
        const Transform& t = r.c->transform();
        refreshPose(r, t.position(), t.rotation());
    }
    void refreshPose(ColliderRec& r, Vec3 at, Quat turn) {
        r.seenPos = at;
        r.seenRot = turn;
        Placed& p = placed[size_t(&r - colliders.data())];
        ShapePose& s = p.shape;
        if (p.movedBefore != pass + 1) {
            p.passPos = s.pos;
            p.passRot = s.rot;
            p.movedBefore = pass + 1;
        }
        s.type = r.params.type == Collider::Shape::Box      ? ShapePose::Type::Box
                 : r.params.type == Collider::Shape::Sphere ? ShapePose::Type::Sphere
                                                            : ShapePose::Type::Capsule;
        s.rot = turn;
        s.half = {std::max(r.half.x, 1e-4f), std::max(r.half.y, 1e-4f), std::max(r.half.z, 1e-4f)};
        s.radius = r.radius;
        s.halfSegment = r.halfSegment;
        s.axis = r.axis;
        s.place(at, r.centerScaled);
        r.rot = turn;
        r.pos = s.pos;
        Bounds& box = bounds[size_t(&r - colliders.data())];
        shapeBounds(s, box.min, box.max);
    }

    // The sweep's boxes from scratch: every collider in the world, sorted along x.
    void fillSweep() {
        std::vector<SweepBox>& boxes = sweep.boxes();
        boxes.clear();
        for (size_t i = 0; i < colliders.size(); ++i) {
            const ColliderRec& r = colliders[i];
            if (!r.inUse || !r.configured) continue;
            const Bounds& p = bounds[i];
            boxes.push_back({p.min.x, p.max.x, p.min.y, p.max.y, p.min.z, p.max.z, int32_t(i), r.body, r.trigger});
        }
        for (SweepBox& b : boxes) {
            const ColliderRec& r = colliders[size_t(b.collider)];
            b.slot = r.slot;
            b.serial = r.serial;
        }
        sweep.forgetOrder();
        sweep.sort();
        sweepDirty = false;
    }

    // The boxes where the colliders are now, in order again.
    void refreshSweep() {
        if (sweepDirty) return fillSweep();
        for (SweepBox& e : sweep.boxes()) {
            const Bounds& p = bounds[size_t(e.collider)];
            e.minX = p.min.x;
            e.maxX = p.max.x;
            e.minY = p.min.y;
            e.maxY = p.max.y;
            e.minZ = p.min.z;
            e.maxZ = p.max.z;
        }
        sweep.sort();
    }

    // Pose of the collider's shape relative to its body's object.
    void computeLocal(ColliderRec& r, const BodyRec& b) {
        if (&r.c->gameObject() == &b.rb->gameObject()) {
            r.localPos = r.centerScaled;
            r.localRot = Quat::identity();
            return;
        }
        const Transform& bt_ = b.rb->transform();
        const Quat inv = bt_.rotation().inverse();
        r.localPos = inv * (r.pos - bt_.position());
        r.localRot = (inv * r.rot).normalized();
    }

    // --- own objects (static solid colliders) ----------------------------------------------

    void addOwnObject(int32_t index) {
        ColliderRec& r = colliders[size_t(index)];
        if (!r.object) r.object = std::make_unique<btCollisionObject>();
        btCollisionObject& o = *r.object;
        o.setCollisionShape(r.shape.get());
        o.setWorldTransform(bt(r.pos, r.rot));
        o.setInterpolationWorldTransform(o.getWorldTransform());
        o.setUserIndex(index);
        o.setUserIndex2(0);
        o.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        world.addCollisionObject(&o, kStaticSolid, maskOf(kStaticSolid));
        o.forceActivationState(ISLAND_SLEEPING);  // static objects count as asleep
        wakeAround(o);
    }

    void removeOwnObject(ColliderRec& r) {
        if (r.object && r.object->getBroadphaseHandle()) {
            wakeAround(*r.object);
            world.removeCollisionObject(r.object.get());
        }
    }

    // --- bodies ----------------------------------------------------------------------------

    void removeBodyFromWorld(BodyRec& b) {
        if (b.inWorld) {
            wakeAround(*b.body);
            world.removeRigidBody(b.body.get());
        }
        b.inWorld = false;
        b.onItsOwn = false;
    }

    // Rebuilds the body's shape and mass from its solids and flags and puts it back in the world.
    void rebuildBody(int32_t index) {
        BodyRec& b = bodies[size_t(index)];
        removeBodyFromWorld(b);
        Rigidbody& rb = *b.rb;
        b.kinematic = rb.isKinematic;
        b.gravity = rb.useGravity;
        b.mass = rb.mass;
        b.drag = rb.drag;
        b.angularDrag = rb.angularDrag;
        b.freeze = rb.freezeRotation;

        btCollisionShape* shape = &placeholder;
        b.usesCompound = false;
        b.compound.reset();
        if (b.solids.size() == 1) {
            ColliderRec& r = colliders[size_t(b.solids[0])];
            computeLocal(r, b);
            if (r.localPos.sqrLength() < 1e-12f && nearlySame(r.localRot, Quat::identity())) shape = r.shape.get();
        }
        if (shape == &placeholder && !b.solids.empty()) {
            b.compound = std::make_unique<btCompoundShape>(b.solids.size() > 8);
            for (int32_t ci : b.solids) {
                ColliderRec& r = colliders[size_t(ci)];
                computeLocal(r, b);
                b.compound->addChildShape(bt(r.localPos, r.localRot), r.shape.get());
            }
            b.usesCompound = true;
            shape = b.compound.get();
        }

        btRigidBody& body = *b.body;
        body.setCollisionShape(shape);
        const Transform& t = rb.transform();
        b.lastPos = t.position();
        b.lastRot = t.rotation();
        const btTransform pose = bt(b.lastPos, b.lastRot);
        body.setWorldTransform(pose);
        body.setInterpolationWorldTransform(pose);
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        if (b.kinematic) {
            body.setMassProps(0, btVector3(0, 0, 0));
            body.setCollisionFlags((body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                   btCollisionObject::CF_KINEMATIC_OBJECT);
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
        } else {
            const float mass = std::max(b.mass, 1e-4f);
            btVector3 inertia(0, 0, 0);
            shape->calculateLocalInertia(mass, inertia);
            body.setCollisionFlags(body.getCollisionFlags() &
                                   ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT));
            body.setMassProps(mass, inertia);
            body.setLinearVelocity(bt(rb.velocity));
            body.setAngularVelocity(bt(rb.angularVelocity));
        }
        b.lastVel = rb.velocity;
        b.lastAngVel = rb.angularVelocity;
        body.setAngularFactor(b.freeze ? 0.0f : 1.0f);
        // A body that cannot turn has no gyroscopic torque worth computing.
        if (b.freeze) body.setFlags(body.getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
        else body.setFlags(body.getFlags() | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
        body.updateInertiaTensor();
        body.setDamping(dampingFor(b.drag), dampingFor(b.angularDrag));
        body.setUserIndex(-1);
        body.setUserIndex2(index + 1);
        if (b.solids.empty()) {
            b.onItsOwn = true;
        } else {
            const int group = b.kinematic ? kKinematicSolid : kDynamicSolid;
            world.addRigidBody(&body, group, maskOf(group));
            b.inWorld = true;
        }
        body.setSleepingThresholds(kSleepLinear, kSleepAngular);
        body.forceActivationState(ACTIVE_TAG);
        body.setDeactivationTime(0);
        b.settled = false;
        body.setGravity(b.gravity && !b.kinematic ? world.getGravity() : btVector3(0, 0, 0));
        b.dirty = false;
    }

    // --- attaching colliders -------------------------------------------------------------------

    void detach(int32_t index) {
        ColliderRec& r = colliders[size_t(index)];
        removeOwnObject(r);
        if (r.body >= 0) {
            BodyRec& b = bodies[size_t(r.body)];
            auto drop = [index](std::vector<int32_t>& v) { v.erase(std::remove(v.begin(), v.end(), index), v.end()); };
            drop(b.colliders);
            if (r.inBodyShape) {
                drop(b.solids);
                b.dirty = true;
            }
        }
        r.body = -1;
        r.inBodyShape = false;
        r.configured = false;
        sweepDirty = true;
    }

    int32_t ownerOf(const Collider& c) const {
        for (const GameObject* o = &c.gameObject(); o; o = o->transform().parentObject()) {
            for (const auto& comp : o->components()) {
                auto* rb = dynamic_cast<const Rigidbody*>(comp.get());
                if (rb && rb->physicsIndex_ >= 0) return rb->physicsIndex_;
            }
        }
        return -1;
    }

    void attach(int32_t index, int32_t body) {
        ColliderRec& r = colliders[size_t(index)];
        r.body = body;
        r.onBodyObject = body >= 0 && &r.c->gameObject() == &bodies[size_t(body)].rb->gameObject();
        r.trigger = r.c->isTrigger;
        r.parent = r.c->gameObject().transform().parentObject();
        refreshPose(r);
        if (body >= 0) {
            BodyRec& b = bodies[size_t(body)];
            b.colliders.push_back(index);
            if (!r.trigger) {
                r.inBodyShape = true;
                b.solids.push_back(index);
                b.dirty = true;
            }
        }
        if (body < 0 && !r.trigger) addOwnObject(index);
        r.configured = true;
        r.listensAt = 0;  // another body, or another collider in this record
        sweepDirty = true;
    }

    void resolve() {
        structureDirty = false;
        for (size_t i = 0; i < colliders.size(); ++i) {
            ColliderRec& r = colliders[i];
            if (!r.inUse) continue;
            const int32_t owner = ownerOf(*r.c);
            r.parent = r.c->gameObject().transform().parentObject();
            if (r.configured && owner == r.body) continue;
            detach(int32_t(i));
            attach(int32_t(i), owner);
        }
        for (size_t i = 0; i < bodies.size(); ++i)
            if (bodies[i].inUse && bodies[i].dirty) rebuildBody(int32_t(i));
    }
};

// --- PhysicsWorld ----------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()), wheels_(std::make_unique<WheelSuspension>()) {
    impl_->world.setGravity(bt(gravity_));
    pairs_.reserve(1024);
    lastPairs_.reserve(1024);
    triggerEvents_.reserve(256);
    candidates_.reserve(2048);
    solidEvents_.reserve(512);
    pending_.reserve(256);
    recipients_.reserve(32);
}

PhysicsWorld::~PhysicsWorld() {
    for (auto& r : impl_->colliders)
        if (r.inUse) r.c->physicsIndex_ = -1;
    for (auto& b : impl_->bodies)
        if (b.inUse) b.rb->physicsIndex_ = -1;
}

int PhysicsWorld::colliderCount() const noexcept { return impl_->liveColliders; }

int PhysicsWorld::touchingPairCount() const noexcept {
    return static_cast<int>(lastPairs_.size()) + impl_->touchingTriggerPairs;
}

PhysicsWorld::PairCensus PhysicsWorld::pairCensus() const {
    const Impl& m = *impl_;
    PairCensus out;
    auto count = [&](int32_t ia, int32_t ib) {
        const auto& a = m.colliders[size_t(ia)];
        const auto& b = m.colliders[size_t(ib)];
        if (!a.inUse || !b.inUse) return;
        int ka = int(m.kindOf(a)), kb = int(m.kindOf(b));
        if (kb < ka) std::swap(ka, kb);
        ++out.touching[int(a.trigger) + int(b.trigger)][ka][kb];
    };
    for (const PairEntry& p : lastPairs_) count(p.a, p.b);
    for (const TriggerPair& p : m.triggerPairs.pairs())
        if (p.touching && p.a >= 0) count(p.a, p.b);
    out.broadphasePairs = m.broadphase.getOverlappingPairCache()->getNumOverlappingPairs();
    out.triggerCandidates = m.triggerCandidates;
    out.manifolds = m.dispatcher.getNumManifolds();
    for (int i = 0; i < out.manifolds; ++i)
        if (m.dispatcher.getManifoldByIndexInternal(i)->getNumContacts() > 0) ++out.manifoldsWithPoints;
    return out;
}

bool PhysicsWorld::isSleeping(const Rigidbody& rb) const {
    if (rb.physicsIndex_ < 0) return false;
    const Impl::BodyRec& b = impl_->bodies[size_t(rb.physicsIndex_)];
    return (b.inWorld || b.onItsOwn) && !b.body->isActive();
}

void PhysicsWorld::addForceAtPosition(Rigidbody& rb, Vec3 force, Vec3 point) {
    if (rb.physicsIndex_ < 0) return;
    Impl::BodyRec& b = impl_->bodies[size_t(rb.physicsIndex_)];
    if (!(b.inWorld || b.onItsOwn) || b.kinematic) return;
    b.body->applyForce(bt(force), bt(point) - b.body->getCenterOfMassPosition());
}

void PhysicsWorld::setGravity(Vec3 g) {
    gravity_ = g;
    impl_->world.setGravity(bt(g));
    for (auto& b : impl_->bodies)
        if (b.inUse && (b.inWorld || b.onItsOwn) && b.gravity && !b.kinematic) {
            b.body->setGravity(bt(g));
            b.body->activate(true);
        }
}

PhysicsWorld::PairEvents PhysicsWorld::pairEvents(BodyKind a, bool triggerA, BodyKind b, bool triggerB) noexcept {
    if (triggerA || triggerB) {
        return (a != BodyKind::Static || b != BodyKind::Static) ? PairEvents::Trigger : PairEvents::None;
    }
    return (a == BodyKind::Dynamic || b == BodyKind::Dynamic) ? PairEvents::Solid : PairEvents::None;
}

void PhysicsWorld::addCollider(Collider& c) {
    if (c.physicsIndex_ >= 0) return;
    Impl& m = *impl_;
    int32_t index;
    if (!m.freeColliders.empty()) {
        index = m.freeColliders.back();
        m.freeColliders.pop_back();
    } else {
        index = int32_t(m.colliders.size());
        m.colliders.emplace_back();
        m.placed.emplace_back();
        m.bounds.emplace_back();
    }
    Impl::ColliderRec& r = m.colliders[size_t(index)];
    r.c = &c;
    r.t = &c.transform();
    r.inUse = true;
    r.configured = false;
    r.slot = c.ref().slotIndex();
    r.serial = m.nextSerial++;
    r.body = -1;
    r.inBodyShape = false;
    m.buildShape(r, readParams(c, c.transform().lossyScale(), c.shapeType()));
    c.physicsIndex_ = index;
    ++m.liveColliders;
    m.structureDirty = true;
}

void PhysicsWorld::removeCollider(Collider& c) {
    if (c.physicsIndex_ < 0) return;
    Impl& m = *impl_;
    const int32_t index = c.physicsIndex_;
    purgePairsOf(index);
    const int32_t body = m.colliders[size_t(index)].body;
    m.detach(index);
    // The body's shape may still point at this collider's shape: rebuild before freeing it.
    if (body >= 0 && m.bodies[size_t(body)].dirty) m.rebuildBody(body);
    Impl::ColliderRec& r = m.colliders[size_t(index)];
    r.shape.reset();
    r.c = nullptr;
    r.inUse = false;
    c.physicsIndex_ = -1;
    m.freeColliders.push_back(index);
    --m.liveColliders;
}

void PhysicsWorld::addBody(Rigidbody& rb) {
    if (rb.physicsIndex_ >= 0) return;
    Impl& m = *impl_;
    int32_t index;
    if (!m.freeBodies.empty()) {
        index = m.freeBodies.back();
        m.freeBodies.pop_back();
    } else {
        index = int32_t(m.bodies.size());
        m.bodies.emplace_back();
    }
    Impl::BodyRec& b = m.bodies[size_t(index)];
    b.rb = &rb;
    b.t = &rb.transform();
    b.inUse = true;
    b.slot = rb.ref().slotIndex();
    b.colliders.clear();
    b.solids.clear();
    b.dirty = true;
    b.inWorld = false;
    if (!b.body) {
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &m.placeholder);
        b.body = std::make_unique<btRigidBody>(info);
    }
    rb.physicsIndex_ = index;
    m.structureDirty = true;
}

void PhysicsWorld::removeBody(Rigidbody& rb) {
    if (rb.physicsIndex_ < 0) return;
    Impl& m = *impl_;
    const int32_t index = rb.physicsIndex_;
    Impl::BodyRec& b = m.bodies[size_t(index)];
    const std::vector<int32_t> attached = b.colliders;
    for (int32_t ci : attached) m.detach(ci);
    m.removeBodyFromWorld(b);
    b.body->setCollisionShape(&m.placeholder);
    b.compound.reset();
    b.rb = nullptr;
    b.inUse = false;
    rb.physicsIndex_ = -1;
    m.freeBodies.push_back(index);
    m.structureDirty = true;
}

void PhysicsWorld::purgePairsOf(int32_t collider) {
    auto gone = [collider](const PairEntry& p) { return p.a == collider || p.b == collider; };
    lastPairs_.erase(std::remove_if(lastPairs_.begin(), lastPairs_.end(), gone), lastPairs_.end());
}

void PhysicsWorld::syncTransforms() {
    Impl& m = *impl_;
    if (m.structureDirty) m.resolve();
    // Every collider's component and transform are read, scattered over memory: both are asked
    // for a few records ahead (the record keeps the transform's address for that).
    const size_t n = m.colliders.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + 8 < n && m.colliders[i + 8].inUse) {
            __builtin_prefetch(m.colliders[i + 8].c);
            __builtin_prefetch(m.colliders[i + 8].t);
        }
        Impl::ColliderRec& r = m.colliders[i];
        if (!r.inUse) continue;
        Collider& c = *r.c;
        const Transform& t = *r.t;
        if (t.parentObject() != r.parent) {  // moved in the hierarchy: find owners again
            m.resolve();
            return syncTransforms();
        }
        const ShapeParams p = readParams(c, t.lossyScale(), r.params.type);  // a collider keeps its type
        const bool triggerChanged = c.isTrigger != r.trigger;
        if (triggerChanged) {
            // The pairs of the collider it was end unheard, and those of the new make begin.
            purgePairsOf(int32_t(i));
            r.serial = m.nextSerial++;
        }
        if (triggerChanged || !(p == r.params)) {
            const int32_t body = r.body;
            m.detach(int32_t(i));
            if (body >= 0 && m.bodies[size_t(body)].dirty) m.rebuildBody(body);
            m.buildShape(r, p);
            m.attach(int32_t(i), body);
            continue;
        }
        const Vec3 oldPos = r.pos;
        const Quat oldRot = r.rot;
        const Vec3 at = t.position();
        const Quat turn = t.rotation();
        // Where the last step or sync left it (a solid on a child of its body's object is looked
        // at again: the body may have moved under it).
        const bool ownPose = !r.inBodyShape || r.onBodyObject;
        if (ownPose && at == r.seenPos && turn == r.seenRot) continue;
        m.refreshPose(r, at, turn);
        if (r.inBodyShape) {
            Impl::BodyRec& b = m.bodies[size_t(r.body)];
            if (r.onBodyObject || b.dirty) continue;
            const Vec3 lp = r.localPos;
            const Quat lr = r.localRot;
            m.computeLocal(r, b);
            if (!nearlySame(lp, r.localPos) || !nearlySame(lr, r.localRot)) {
                if (b.usesCompound) {
                    const auto it = std::find(b.solids.begin(), b.solids.end(), int32_t(i));
                    b.compound->updateChildTransform(int(it - b.solids.begin()), bt(r.localPos, r.localRot));
                    b.body->activate(true);
                    m.world.updateSingleAabb(b.body.get());
                } else {
                    b.dirty = true;
                }
            }
        } else if (r.object && (!(oldPos == r.pos) || !(oldRot == r.rot))) {
            m.wakeAround(*r.object);  // what rested on it at the old place
            r.object->setWorldTransform(bt(r.pos, r.rot));
            m.world.updateSingleAabb(r.object.get());
            m.wakeAround(*r.object);  // what it now meets
        }
    }
    const size_t bodies = m.bodies.size();
    for (size_t i = 0; i < bodies; ++i) {
        if (i + 8 < bodies && m.bodies[i + 8].inUse) {
            __builtin_prefetch(m.bodies[i + 8].rb);
            __builtin_prefetch(m.bodies[i + 8].t);
        }
        if (i + 4 < bodies && m.bodies[i + 4].inUse) __builtin_prefetch(m.bodies[i + 4].body.get());
        Impl::BodyRec& b = m.bodies[i];
        if (!b.inUse) continue;
        Rigidbody& rb = *b.rb;
        if (b.dirty || rb.isKinematic != b.kinematic || rb.mass != b.mass || rb.drag != b.drag ||
            rb.angularDrag != b.angularDrag || rb.freezeRotation != b.freeze) {
            m.rebuildBody(int32_t(i));
            continue;
        }
        btRigidBody& body = *b.body;
        bool wake = false;
        if (rb.useGravity != b.gravity) {
            b.gravity = rb.useGravity;
            body.setGravity(b.gravity && !b.kinematic ? bt(gravity_) : btVector3(0, 0, 0));
            wake = true;
        }
        const Transform& t = *b.t;
        const Vec3 p = t.position();
        const Quat q = t.rotation();
        if (!(p == b.lastPos) || !(q == b.lastRot)) {
            const btTransform pose = bt(p, q);
            body.setWorldTransform(pose);
            if (!b.kinematic || (p - b.lastPos).sqrLength() > kTeleportDistance * kTeleportDistance)
                body.setInterpolationWorldTransform(pose);
            if (b.inWorld) m.world.updateSingleAabb(&body);
            b.lastPos = p;
            b.lastRot = q;
            wake = true;
        }
        if (!b.kinematic) {
            if (!(rb.velocity == b.lastVel)) {
                body.setLinearVelocity(bt(rb.velocity));
                wake = true;
            }
            if (!(rb.angularVelocity == b.lastAngVel)) {
                body.setAngularVelocity(bt(rb.angularVelocity));
                wake = true;
            }
        }
        b.lastVel = rb.velocity;
        b.lastAngVel = rb.angularVelocity;
        if (wake) {
            body.activate(true);
            b.settled = false;
        }
    }
}

void PhysicsWorld::physicsStep(float step) {
    Impl& m = *impl_;
    syncTransforms();
    wheels_->applyForces(*this, step);
    m.world.stepSimulation(step, 0, step);
    // Bullet's bodies are large and scattered: each is asked for a few records ahead.
    for (size_t i = 0; i < m.bodies.size(); ++i) {
        if (i + 4 < m.bodies.size() && m.bodies[i + 4].onItsOwn) prefetchObject(m.bodies[i + 4].body.get());
        Impl::BodyRec& b = m.bodies[i];
        if (b.inUse && b.onItsOwn) b.stillOnItsOwn = !stepOnItsOwn(*b.body, step);
    }
    ++steps_;

    // Dynamic bodies' poses back to their transforms, and their colliders' poses.
    for (size_t i = 0; i < m.bodies.size(); ++i) {
        Impl::BodyRec& b = m.bodies[i];
        if (!b.inUse || b.kinematic || !(b.inWorld || b.onItsOwn)) continue;
        if (b.onItsOwn && b.stillOnItsOwn) continue;  // pose and velocity are as written
        btRigidBody& body = *b.body;
        // A sleeping body does not move: its pose and (zero) velocity are written once.
        if (!body.isActive()) {
            if (b.settled) continue;
            b.settled = true;
        } else {
            b.settled = false;
        }
        const btTransform& pose = body.getWorldTransform();
        Transform& t = b.rb->transform();
        t.setPositionAndRotation(cv(pose.getOrigin()), cq(pose.getRotation()));
        b.lastPos = t.position();
        b.lastRot = t.rotation();
        b.rb->velocity = cv(body.getLinearVelocity());
        b.rb->angularVelocity = cv(body.getAngularVelocity());
        b.lastVel = b.rb->velocity;
        b.lastAngVel = b.rb->angularVelocity;
        if (b.inWorld) m.world.updateSingleAabb(&body);
        for (int32_t ci : b.colliders) m.refreshPose(m.colliders[size_t(ci)]);
    }

    collectPairs();
    sortPairs();
    diffPairs();
    collectTriggerPairs();
    // Both kinds of event in key order, ends before beginnings for one key.
    pending_.clear();
    std::merge(solidEvents_.begin(), solidEvents_.end(), triggerEvents_.begin(), triggerEvents_.end(),
               std::back_inserter(pending_), [](const Pending& x, const Pending& y) {
                   if (x.key != y.key) return x.key < y.key;
                   return x.type == Pending::TriggerEnd || x.type == Pending::ContactEnd
                              ? !(y.type == Pending::TriggerEnd || y.type == Pending::ContactEnd)
                              : false;
               });
    deliver();
}

void PhysicsWorld::collectPairs() {
    Impl& m = *impl_;
    pairs_.clear();
    const int manifolds = m.dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* mf = m.dispatcher.getManifoldByIndexInternal(i);
        const int n = mf->getNumContacts();
        if (n == 0) continue;
        const btCollisionObject* o0 = mf->getBody0();
        const btCollisionObject* o1 = mf->getBody1();
        // Between two single shapes every point names the same collider pair, and only the
        // deepest one is kept for it: take that one alone. Compound bodies go point by point.
        int only = -1;
        if (m.singleShape(o0) && m.singleShape(o1)) {
            for (int j = 0; j < n; ++j) {
                const btScalar dist = mf->getContactPoint(j).getDistance();
                if (dist <= kTouchMargin && (only < 0 || dist < mf->getContactPoint(only).getDistance())) only = j;
            }
            if (only < 0) continue;
        }
        for (int j = only < 0 ? 0 : only; j < (only < 0 ? n : only + 1); ++j) {
            const btManifoldPoint& pt = mf->getContactPoint(j);
            if (pt.getDistance() > kTouchMargin) continue;
            int32_t c0 = m.colliderOf(o0, pt.m_index0);
            int32_t c1 = m.colliderOf(o1, pt.m_index1);
            if (c0 < 0 || c1 < 0 || c0 == c1) continue;
            const auto& r0 = m.colliders[size_t(c0)];
            const auto& r1 = m.colliders[size_t(c1)];
            const PairEvents kind = pairEvents(m.kindOf(r0), r0.trigger, m.kindOf(r1), r1.trigger);  // Solid or None
            if (kind == PairEvents::None) continue;
            Vec3 normal = cv(pt.m_normalWorldOnB);  // from body1 towards body0
            const Vec3 point = (cv(pt.getPositionWorldOnA()) + cv(pt.getPositionWorldOnB())) * 0.5f;
            if (r1.slot < r0.slot) {
                std::swap(c0, c1);
                normal = -normal;
            }
            const auto& a = m.colliders[size_t(c0)];
            const auto& b = m.colliders[size_t(c1)];
            pairs_.push_back({(uint64_t(a.slot) << 32) | b.slot, c0, c1, a.serial, b.serial, kind, point, normal,
                              float(pt.getDistance())});
        }
    }
}

void PhysicsWorld::collectTriggerPairs() {
    Impl& m = *impl_;
    // After colliders came, went or changed shape, every pair is measured again.
    const bool remeasure = m.sweepDirty;
    m.refreshSweep();
    const uint32_t pass = ++m.pass;
    triggerEvents_.clear();
    auto event = [this](Pending::Type type, const TriggerPair& p, Vec3 point, Vec3 normal) {
        triggerEvents_.push_back({type, p.a, p.b, p.serialA, p.serialB, point, normal, p.key});
    };
    // Where the pair touched at the last pass: its point and normal measured in a's frame, a
    // where it was then.
    auto lastTouch = [&m, pass](const TriggerPair& p, Vec3& point, Vec3& normal) {
        const Impl::Placed& a = m.placed[size_t(p.a)];
        const Quat turn = a.rotAtPass(pass);
        point = a.posAtPass(pass) + turn * p.localPoint;
        normal = turn * p.localNormal;
    };
    // The sweep passes only pairs with a trigger and not both static: all make trigger events.
    // They are gathered first, and then gone through asking for the table's and the shapes'
    // memory a few pairs ahead: these reads are scattered and would each wait otherwise.
    candidates_.clear();
    m.sweep.forEachTriggerCandidate([&](const SweepBox& x, const SweepBox& y) {
        const bool xFirst = x.slot < y.slot;
        candidates_.push_back({xFirst ? &x : &y, xFirst ? &y : &x});
    });
    m.triggerCandidates = int(candidates_.size());
    const size_t count = candidates_.size();
    auto keyOf = [](const Candidate& c) { return (uint64_t(c.a->slot) << 32) | c.b->slot; };
    for (size_t i = 0; i < count; ++i) {
        if (i + 16 < count) m.triggerPairs.prefetchSlot(keyOf(candidates_[i + 16]));
        if (i + 8 < count) {
            const Candidate& ahead = candidates_[i + 8];
            m.triggerPairs.prefetchPair(keyOf(ahead));
            __builtin_prefetch(&m.placed[size_t(ahead.a->collider)].shape);
            __builtin_prefetch(&m.placed[size_t(ahead.b->collider)].shape);
        }
        const SweepBox& a = *candidates_[i].a;
        const SweepBox& b = *candidates_[i].b;
        const uint64_t key = keyOf(candidates_[i]);
        const ShapePose& sa = m.placed[size_t(a.collider)].shape;
        const ShapePose& sb = m.placed[size_t(b.collider)].shape;
        // b's pose in a's frame, by a's axes and its rotation's conjugate (they are of unit length).
        const Vec3 d = sb.pos - sa.pos;
        const Vec3 relPos{dot(d, sa.axes[0]), dot(d, sa.axes[1]), dot(d, sa.axes[2])};
        const Quat& qa = sa.rot;
        const Quat& qb = sb.rot;
        const Quat relRot{qa.w * qb.x - qa.x * qb.w - qa.y * qb.z + qa.z * qb.y,
                          qa.w * qb.y + qa.x * qb.z - qa.y * qb.w - qa.z * qb.x,
                          qa.w * qb.z - qa.x * qb.y + qa.y * qb.x - qa.z * qb.w,
                          qa.w * qb.w + qa.x * qb.x + qa.y * qb.y + qa.z * qb.z};
        TriggerPair* p = m.triggerPairs.find(key);
        if (p && (p->serialA != a.serial || p->serialB != b.serial)) {
            // Other colliders under the same handles: what the old ones had ends (unheard, as
            // they are gone or changed make).
            if (p->touching) {
                Vec3 point, normal;
                lastTouch(*p, point, normal);
                event(Pending::TriggerEnd, *p, point, normal);
                p->touching = false;
                --m.touchingTriggerPairs;
            }
            p->a = -1;  // measured afresh below
        }
        if (p && p->a >= 0 && !remeasure && approxEqual(relPos, p->relPos, kRigidPosTolerance) &&
            std::fabs(relRot.x - p->relRot.x) <= kRigidTurnTolerance &&
            std::fabs(relRot.y - p->relRot.y) <= kRigidTurnTolerance &&
            std::fabs(relRot.z - p->relRot.z) <= kRigidTurnTolerance &&
            std::fabs(relRot.w - p->relRot.w) <= kRigidTurnTolerance) {
            p->seen = pass;  // carried together: touching or not as before, at the same local point
            continue;
        }
        ShapeContact touch;
        const bool touching = shapesTouch(sa, sb, touch);
        if (!p) p = &m.triggerPairs.insert(key);
        const bool was = p->a >= 0 && p->touching;
        if (was && !touching) {
            Vec3 point, normal;
            lastTouch(*p, point, normal);
            event(Pending::TriggerEnd, *p, point, normal);
        }
        p->a = a.collider;
        p->b = b.collider;
        p->serialA = a.serial;
        p->serialB = b.serial;
        p->seen = pass;
        p->touching = touching;
        p->relPos = relPos;
        p->relRot = relRot;
        if (touching) {
            const Vec3 at = touch.point - sa.pos;
            p->localPoint = {dot(at, sa.axes[0]), dot(at, sa.axes[1]), dot(at, sa.axes[2])};
            p->localNormal = {dot(touch.normal, sa.axes[0]), dot(touch.normal, sa.axes[1]),
                              dot(touch.normal, sa.axes[2])};
            if (!was) event(Pending::TriggerBegin, *p, touch.point, touch.normal);
        }
        m.touchingTriggerPairs += int(touching) - int(was);
    }
    // Pairs whose boxes no longer meet. The sweep met each pair once, and each pair it met is in
    // the table: when they are as many, none is left to look for.
    std::vector<TriggerPair>& pairs = m.triggerPairs.pairs();
    for (size_t k = count == pairs.size() ? 0 : pairs.size(); k-- > 0;) {
        if (pairs[k].seen == pass) continue;
        if (pairs[k].touching && pairs[k].a >= 0) {
            Vec3 point, normal;
            lastTouch(pairs[k], point, normal);
            event(Pending::TriggerEnd, pairs[k], point, normal);
            --m.touchingTriggerPairs;
        }
        m.triggerPairs.eraseAt(k);
    }
    // In key order, ends before beginnings, as the solid events come.
    std::sort(triggerEvents_.begin(), triggerEvents_.end(), [](const Pending& x, const Pending& y) {
        if (x.key != y.key) return x.key < y.key;
        return (x.type == Pending::TriggerEnd) > (y.type == Pending::TriggerEnd);
    });
}

// The solid pairs into key order, then one entry per key: the deepest, the first of equals.
void PhysicsWorld::sortPairs() {
    std::sort(pairs_.begin(), pairs_.end(), [](const PairEntry& x, const PairEntry& y) {
        return x.key != y.key ? x.key < y.key : x.depth < y.depth;
    });
    pairs_.erase(std::unique(pairs_.begin(), pairs_.end(),
                             [](const PairEntry& x, const PairEntry& y) { return x.key == y.key; }),
                 pairs_.end());
}

void PhysicsWorld::diffPairs() {
    solidEvents_.clear();
    auto push = [this](Pending::Type type, const PairEntry& p) {
        solidEvents_.push_back({type, p.a, p.b, p.serialA, p.serialB, p.point, p.normal, p.key});
    };
    auto begin = [&](const PairEntry& p) {
        push(p.kind == PairEvents::Trigger ? Pending::TriggerBegin : Pending::ContactBegin, p);
    };
    auto end = [&](const PairEntry& p) {
        push(p.kind == PairEvents::Trigger ? Pending::TriggerEnd : Pending::ContactEnd, p);
    };
    size_t i = 0, j = 0;
    while (i < lastPairs_.size() || j < pairs_.size()) {
        if (j == pairs_.size() || (i < lastPairs_.size() && lastPairs_[i].key < pairs_[j].key)) {
            end(lastPairs_[i++]);
        } else if (i == lastPairs_.size() || pairs_[j].key < lastPairs_[i].key) {
            begin(pairs_[j++]);
        } else {
            const PairEntry& was = lastPairs_[i++];
            const PairEntry& now = pairs_[j++];
            if (was.kind != now.kind || was.serialA != now.serialA || was.serialB != now.serialB) {
                end(was);
                begin(now);
            } else if (now.kind == PairEvents::Solid) {
                push(Pending::ContactStay, now);
            }
        }
    }
    lastPairs_.swap(pairs_);
}

uint32_t PhysicsWorld::hookOf(Pending::Type type) noexcept {
    switch (type) {
    case Pending::TriggerBegin: return kHookTriggerBegin;
    case Pending::TriggerEnd: return kHookTriggerEnd;
    case Pending::ContactBegin: return kHookContactBegin;
    case Pending::ContactStay: return kHookContactStay;
    case Pending::ContactEnd: return kHookContactEnd;
    }
    return 0;
}

void PhysicsWorld::deliverSide(Pending::Type type, int32_t self, int32_t other, Vec3 point, Vec3 normal) {
    Impl& m = *impl_;
    const auto& me = m.colliders[size_t(self)];
    const auto& them = m.colliders[size_t(other)];
    const uint32_t hook = hookOf(type);
    // The audience: the collider's object and its body's object, those of their components that
    // listen for this event. Handlers may add components or spawn; this list stays the event's.
    recipients_.clear();
    GameObject& own = me.c->gameObject();
    for (const auto& comp : own.components())
        if (comp->typeInfo().hooks & hook) recipients_.push_back(comp.get());
    if (me.body >= 0) {
        GameObject& bodyObject = m.bodies[size_t(me.body)].rb->gameObject();
        if (&bodyObject != &own)
            for (const auto& comp : bodyObject.components())
                if (comp->typeInfo().hooks & hook) recipients_.push_back(comp.get());
    }
    if (recipients_.empty()) return;

    Contact contact;
    contact.ownCollider = me.c->ref();
    contact.otherCollider = them.c->ref();
    contact.other = them.c->gameObject().ref();
    contact.point = point;
    contact.normal = normal;
    contact.relativeVelocity = m.velocityOf(me) - m.velocityOf(them);
    for (size_t k = 0; k < recipients_.size(); ++k) {
        Component* target = recipients_[k];
        try {
            switch (type) {
            case Pending::TriggerBegin: target->onTriggerBegin(contact); break;
            case Pending::TriggerEnd: target->onTriggerEnd(contact); break;
            case Pending::ContactBegin: target->onContactBegin(contact); break;
            case Pending::ContactStay: target->onContactStay(contact); break;
            case Pending::ContactEnd: target->onContactEnd(contact); break;
            }
        } catch (const std::exception& e) {
            log::error(target->typeInfo().name, " on \"", target->gameObject().name(), "\": contact event: ", e.what());
        }
    }
}

void PhysicsWorld::deliver() {
    Impl& m = *impl_;
    auto live = [&m](int32_t index, uint32_t serial) {
        const auto& r = m.colliders[size_t(index)];
        return r.inUse && r.serial == serial;
    };
    // Index loop: handlers never add to this list, but may register colliders (which can
    // reallocate the collider table, so records are looked up afresh for every side).
    // A side whose components do not listen for the event is passed over without looking at
    // them (most "continue" events: people standing on the ground).
    World* world = nullptr;
    for (size_t k = 0; k < pending_.size(); ++k) {
        const Pending e = pending_[k];
        if (!live(e.a, e.serialA) || !live(e.b, e.serialB)) continue;
        if (!world) world = &m.colliders[size_t(e.a)].c->gameObject().world();
        const uint32_t hook = hookOf(e.type);
        if (m.listenersOf(m.colliders[size_t(e.a)], world->structureVersion()) & hook)
            deliverSide(e.type, e.a, e.b, e.point, e.normal);
        if (!live(e.a, e.serialA) || !live(e.b, e.serialB)) continue;
        if (m.listenersOf(m.colliders[size_t(e.b)], world->structureVersion()) & hook)
            deliverSide(e.type, e.b, e.a, e.point, -e.normal);
    }
}

bool PhysicsWorld::colliderBounds(const Collider& c, Vec3& min, Vec3& max) const {
    if (c.physicsIndex_ < 0) return false;
    const auto& r = impl_->colliders[size_t(c.physicsIndex_)];
    Vec3 e;
    const Vec3 ax = r.rot * Vec3::right(), ay = r.rot * Vec3::up(), az = r.rot * Vec3::forward();
    switch (r.params.type) {
    case Collider::Shape::Box:
        e = absv(ax) * r.half.x + absv(ay) * r.half.y + absv(az) * r.half.z;
        break;
    case Collider::Shape::Sphere: e = {r.radius, r.radius, r.radius}; break;
    case Collider::Shape::Capsule: {
        const Vec3 axis = r.axis == 0 ? ax : (r.axis == 1 ? ay : az);
        e = absv(axis) * r.halfSegment + Vec3{r.radius, r.radius, r.radius};
        break;
    }
    }
    min = r.pos - e;
    max = r.pos + e;
    return true;
}

// --- ray casts -------------------------------------------------------------------------------

namespace {

// Ray against the shape in its own frame: o, d local, d unit. Returns the entry distance, or
// a negative number for a miss or a ray that starts inside.
float rayBox(Vec3 o, Vec3 d, Vec3 h, Vec3& n) {
    float tEnter = -kInfinity, tExit = kInfinity;
    int axis = -1;
    float sign = 0;
    for (int i = 0; i < 3; ++i) {
        const float oi = comp(o, i), di = comp(d, i), hi = comp(h, i);
        if (std::fabs(di) < 1e-12f) {
            if (oi < -hi || oi > hi) return -1;
            continue;
        }
        float t0 = (-hi - oi) / di, t1 = (hi - oi) / di;
        float s = -1;
        if (t0 > t1) {
            std::swap(t0, t1);
            s = 1;
        }
        if (t0 > tEnter) {
            tEnter = t0;
            axis = i;
            sign = s;
        }
        tExit = std::min(tExit, t1);
        if (tEnter > tExit) return -1;
    }
    if (tEnter < 0 || axis < 0) return -1;  // behind, or starting inside
    n = {};
    (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = sign;
    return tEnter;
}

float raySphere(Vec3 o, Vec3 d, float r, Vec3& n) {
    const float c = o.sqrLength() - r * r;
    if (c < 0) return -1;  // inside
    const float b = dot(o, d);
    if (b > 0) return -1;
    const float disc = b * b - c;
    if (disc < 0) return -1;
    const float t = -b - std::sqrt(disc);
    n = (o + d * t).normalized();
    return t;
}

float rayCapsule(Vec3 o, Vec3 d, float r, float hs, int axis, Vec3& n) {
    const float oa = comp(o, axis);
    const float clampA = std::clamp(oa, -hs, hs);
    Vec3 onAxis{};
    (axis == 0 ? onAxis.x : axis == 1 ? onAxis.y : onAxis.z) = clampA;
    if ((o - onAxis).sqrLength() < r * r) return -1;  // inside
    float best = -1;
    // Side wall: the ray with its axis component removed against a circle.
    Vec3 op = o, dp = d;
    (axis == 0 ? op.x : axis == 1 ? op.y : op.z) = 0;
    (axis == 0 ? dp.x : axis == 1 ? dp.y : dp.z) = 0;
    const float a = dp.sqrLength();
    if (a > 1e-12f) {
        const float b = dot(op, dp), c = op.sqrLength() - r * r;
        const float disc = b * b - a * c;
        if (disc >= 0) {
            const float t = (-b - std::sqrt(disc)) / a;
            const float at = oa + comp(d, axis) * t;
            if (t >= 0 && at >= -hs && at <= hs) {
                best = t;
                n = (op + dp * t).normalized();
            }
        }
    }
    for (float end : {-hs, hs}) {
        Vec3 capCentre{};
        (axis == 0 ? capCentre.x : axis == 1 ? capCentre.y : capCentre.z) = end;
        Vec3 cn;
        const float t = raySphere(o - capCentre, d, r, cn);
        if (t >= 0 && (best < 0 || t < best)) {
            best = t;
            n = cn;
        }
    }
    return best;
}

struct RayCollector : btBroadphaseRayCallback {
    PhysicsWorld::Impl* m;
    const RaycastOptions* options;
    Vec3 origin, dir;
    float maxDistance;
    int32_t best = -1;
    float bestT = 0;
    Vec3 bestNormal{};

    void test(int32_t index) {
        const auto& r = m->colliders[size_t(index)];
        if (!r.inUse) return;
        if (r.trigger && !options->hitTriggers) return;
        const int layer = r.c->gameObject().layer();
        if (layer >= 0 && layer < 32 && !(options->layerMask & (1u << layer))) return;
        if (options->ignoreBody && r.body >= 0 && m->bodies[size_t(r.body)].rb == options->ignoreBody) return;
        const Quat inv = r.rot.inverse();
        const Vec3 o = inv * (origin - r.pos);
        const Vec3 d = inv * dir;
        Vec3 n;
        float t = -1;
        switch (r.params.type) {
        case Collider::Shape::Box: t = rayBox(o, d, r.half, n); break;
        case Collider::Shape::Sphere: t = raySphere(o, d, r.radius, n); break;
        case Collider::Shape::Capsule: t = rayCapsule(o, d, r.radius, r.halfSegment, r.axis, n); break;
        }
        if (t < 0 || t > maxDistance) return;
        if (best >= 0 && (t > bestT || (t == bestT && r.slot > m->colliders[size_t(best)].slot))) return;
        best = index;
        bestT = t;
        limit_ = t;
        bestNormal = r.rot * n;
    }

    bool process(const btBroadphaseProxy* proxy) override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o->getUserIndex() >= 0) {
            test(o->getUserIndex());
        } else if (o->getUserIndex2() > 0) {
            for (int32_t ci : m->bodies[size_t(o->getUserIndex2() - 1)].solids) test(ci);
        }
        return true;
    }

    // Per ray: the origin and inverse direction per axis, and which corner the ray enters by.
    float o_[3], inv_[3];
    int near_[3], far_[3];  // 0 = the box's minimum, 1 = its maximum
    float limit_ = 0;       // the nearest hit so far, or the ray's length

    void prepare() {
        for (int i = 0; i < 3; ++i) {
            o_[i] = comp(origin, i);
            inv_[i] = float(m_rayDirectionInverse[i]);
            near_[i] = m_signs[i] ? 1 : 0;
            far_[i] = 1 - near_[i];
        }
        limit_ = maxDistance;
    }

    // Whether the ray meets the box before the nearest hit found so far.
    bool reaches(const btDbvtVolume& v) const {
        const btVector3* corner = &v.Mins();  // Mins() and Maxs() sit side by side
        static_assert(sizeof(btDbvtVolume) == 2 * sizeof(btVector3));
        float t0 = 0, t1 = limit_;
        for (int i = 0; i < 3; ++i) {
            t0 = std::max(t0, (corner[near_[i]][i] - o_[i]) * inv_[i]);
            t1 = std::min(t1, (corner[far_[i]][i] - o_[i]) * inv_[i]);
        }
        return t0 <= t1;
    }
    bool reaches(const SweepBox& e) const {
        const float lo[3] = {e.minX, e.minY, e.minZ}, hi[3] = {e.maxX, e.maxY, e.maxZ};
        float t0 = 0, t1 = limit_;
        for (int i = 0; i < 3; ++i) {
            t0 = std::max(t0, ((near_[i] ? hi : lo)[i] - o_[i]) * inv_[i]);
            t1 = std::min(t1, ((far_[i] ? hi : lo)[i] - o_[i]) * inv_[i]);
        }
        return t0 <= t1;
    }

    // Triggers are not in Bullet's trees: the sweep's boxes in the ray's stretch of x are.
    void testTriggers(const BoxSweep& sweep) {
        const float x0 = origin.x, x1 = origin.x + dir.x * maxDistance;
        sweep.forEachTriggerAlongX(std::min(x0, x1), std::max(x0, x1), [this](const SweepBox& e) {
            if (reaches(e)) test(e.collider);
        });
    }

    // Our own walk of a broadphase tree: no virtual call per box, and boxes beyond the nearest
    // hit so far are skipped. False if the tree is too deep for the stack (then Bullet walks it).
    bool walk(const btDbvtNode* root) {
        if (!root) return true;
        constexpr int kStack = 256;
        const btDbvtNode* stack[kStack];
        int depth = 0;
        stack[depth++] = root;
        while (depth > 0) {
            const btDbvtNode* node = stack[--depth];
            if (!reaches(node->volume)) continue;
            if (node->isinternal()) {
                if (depth + 2 > kStack) return false;
                stack[depth++] = node->childs[0];
                stack[depth++] = node->childs[1];
            } else {
                process(static_cast<const btBroadphaseProxy*>(node->data));
            }
        }
        return true;
    }
};

}  // namespace

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit,
                           const RaycastOptions& options) {
    Impl& m = *impl_;
    if (m.structureDirty) {
        syncTransforms();
        m.sweepDirty = true;  // the boxes where the colliders now are
    }
    if (m.sweepDirty) m.fillSweep();
    const float len = direction.length();
    if (len < 1e-12f || !(maxDistance > 0)) return false;
    const Vec3 d = direction / len;
    const float reach = std::min(maxDistance, 1e6f);
    RayCollector cb;
    cb.m = &m;
    cb.options = &options;
    cb.origin = origin;
    cb.dir = d;
    cb.maxDistance = reach;
    for (int i = 0; i < 3; ++i) {
        const float di = comp(d, i);
        cb.m_rayDirectionInverse[i] = di == 0.0f ? BT_LARGE_FLOAT : 1.0f / di;
        cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0.0f;
    }
    cb.m_lambda_max = reach;
    cb.prepare();
    if (!cb.walk(m.broadphase.m_sets[0].m_root) || !cb.walk(m.broadphase.m_sets[1].m_root)) {
        cb.best = -1;
        cb.limit_ = reach;
        m.broadphase.rayTest(bt(origin), bt(origin + d * reach), cb);
    }
    if (options.hitTriggers) cb.testTriggers(m.sweep);
    if (cb.best < 0) return false;
    const auto& r = m.colliders[size_t(cb.best)];
    hit.collider = r.c->ref();
    hit.object = r.c->gameObject().ref();
    hit.rigidbody = r.body >= 0 ? m.bodies[size_t(r.body)].rb->ref() : Ref<Component>();
    hit.distance = cb.bestT;
    hit.point = origin + d * cb.bestT;
    hit.normal = cb.bestNormal;
    return true;
}

namespace physics {
bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit, uint32_t layerMask) {
    return World::current().system<PhysicsWorld>().raycast(origin, direction, maxDistance, hit, layerMask);
}
}  // namespace physics

}  // namespace convoy
