// The Bullet side of the physics world.
//
// Layout in Bullet: every Rigidbody is one btRigidBody whose shape holds the solid colliders
// attached to it (its own and those on descendants without a nearer body), as the collider's
// own shape when there is one at the body's origin, else as a compound. Trigger colliders and
// static colliders are separate btCollisionObjects that follow their transforms; a trigger's
// object carries its body's id so it never pairs with that same body.
//
// Which pairs Bullet looks at is decided by our own broadphase groups rather than Bullet's
// static/kinematic defaults, so static-kinematic and kinematic-kinematic trigger pairs are found
// like any other.
//
// Bodies at rest go to sleep (Bullet deactivation). A pair of two sleeping or static objects is
// not recomputed: its manifold, and so its touching state and its "continue" events, carry on
// unchanged. Anything that could change such a pair wakes the bodies involved: a transform or
// velocity write, a flag change, a contact with an awake body (Bullet's islands), and a static
// collider that is added, moved or removed (everything around it).
#include "platform/physics/physics.h"

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "platform/core/log.h"

namespace convoy {

namespace {

constexpr float kTouchMargin = 0.01f;      // contact points this far apart still touch
constexpr float kTeleportDistance = 5.0f;  // kinematic jumps beyond this carry no velocity
// Below these speeds for two seconds a body sleeps: far under anything a player could see move.
constexpr float kSleepLinear = 0.01f;      // units per second
constexpr float kSleepAngular = 0.01f;     // radians per second
constexpr float kWakeReach = 0.05f;        // around a changed static collider

// Broadphase groups: which kinds of collider can make an event or a response together.
enum Group : int {
    kStaticSolid = 1,
    kStaticTrigger = 2,
    kKinematicSolid = 4,
    kDynamicSolid = 8,
    kBodyTrigger = 16,
    kAllGroups = 31,
};
int maskOf(int group) {
    switch (group) {
    case kStaticSolid: return kDynamicSolid | kBodyTrigger;
    case kStaticTrigger: return kKinematicSolid | kDynamicSolid | kBodyTrigger;
    case kKinematicSolid: return kStaticTrigger | kDynamicSolid | kBodyTrigger;
    case kDynamicSolid:
    case kBodyTrigger: return kAllGroups;
    default: return 0;
    }
}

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

ShapeParams readParams(const Collider& c, Vec3 scale) {
    ShapeParams p;
    p.type = c.shapeType();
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

struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        const int b0 = o0->getUserIndex2();
        return b0 == 0 || b0 != o1->getUserIndex2();
    }
};

// Pairs are chosen by the broadphase groups. Two objects that are both asleep or static keep
// their last contacts (static objects count as asleep; trigger objects follow their body).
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

// Chooses per pair: our trigger-only algorithm when either side is a trigger, else Bullet's.
template <class TriggerAlgorithm>
struct TriggerOrSolidCreateFunc : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithmCreateFunc* solid = nullptr;
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* w0,
                                                   const btCollisionObjectWrapper* w1) override {
        const bool trigger = !w0->getCollisionObject()->hasContactResponse() ||
                             !w1->getCollisionObject()->hasContactResponse();
        if (!trigger) return solid->CreateCollisionAlgorithm(ci, w0, w1);
        void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(TriggerAlgorithm));
        return new (mem) TriggerAlgorithm(ci, w0, w1);
    }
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

        const btTransform& bt_ = boxW->getWorldTransform();
        const btTransform& ct = capW->getWorldTransform();
        const int up = cap->getUpAxis();
        const btVector3 axis = ct.getBasis().getColumn(up) * cap->getHalfHeight();
        const btTransform inv = bt_.inverse();
        const btVector3 a = inv(ct.getOrigin() - axis), b = inv(ct.getOrigin() + axis);
        const btVector3 h = box->getHalfExtentsWithMargin();
        const btVector3 ab = b - a;
        const btScalar len2 = ab.length2();
        auto onSegment = [&](const btVector3& q) {
            if (len2 < 1e-12f) return a;
            const btScalar t = btClamped((q - a).dot(ab) / len2, btScalar(0), btScalar(1));
            return a + ab * t;
        };
        auto clampBox = [&](const btVector3& p) {
            return btVector3(btClamped(p.x(), -h.x(), h.x()), btClamped(p.y(), -h.y(), h.y()),
                             btClamped(p.z(), -h.z(), h.z()));
        };
        // Alternating projections between two convex sets converge to a closest pair.
        btVector3 s = (a + b) * 0.5f, q;
        for (int i = 0; i < 8; ++i) {
            q = clampBox(s);
            const btVector3 next = onSegment(q);
            if ((next - s).length2() < 1e-10f) {
                s = next;
                break;
            }
            s = next;
        }
        q = clampBox(s);
        btVector3 d = s - q;
        const btScalar dist = d.length();
        btVector3 normal;
        btScalar depth;
        if (dist > 1e-5f) {
            normal = d / dist;
            depth = dist - cap->getRadius();
        } else {
            // The core segment is inside the box: push out through the nearest face.
            int best = 0;
            btScalar room = h[0] - btFabs(s[0]);
            for (int i = 1; i < 3; ++i)
                if (h[i] - btFabs(s[i]) < room) {
                    room = h[i] - btFabs(s[i]);
                    best = i;
                }
            normal = btVector3(0, 0, 0);
            normal[best] = s[best] < 0 ? -1 : 1;
            q = s;
            q[best] = normal[best] * h[best];
            depth = -room - cap->getRadius();
        }
        if (depth < manifold_->getContactBreakingThreshold())
            result->addContactPoint(bt_.getBasis() * normal, bt_(q), depth);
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

// Box against box where one of them is a trigger: only whether they overlap matters (and a
// point and normal for the event), so a separating-axis test over the 15 axes replaces Bullet's
// full clipping. Like Bullet's box-box, boxes touch when they overlap or just meet. Solid pairs
// go to Bullet's own algorithm.
class TriggerBoxBoxAlgorithm : public OwnManifoldAlgorithm {
public:
    using OwnManifoldAlgorithm::OwnManifoldAlgorithm;

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo&, btManifoldResult* result) override {
        result->setPersistentManifold(manifold_);
        manifold_->clearManifold();
        const btTransform& ta = w0->getWorldTransform();
        const btTransform& tb = w1->getWorldTransform();
        const btVector3 ha = static_cast<const btBoxShape*>(w0->getCollisionShape())->getHalfExtentsWithMargin();
        const btVector3 hb = static_cast<const btBoxShape*>(w1->getCollisionShape())->getHalfExtentsWithMargin();
        const btMatrix3x3& ra = ta.getBasis();
        const btMatrix3x3& rb = tb.getBasis();
        btVector3 axA[3], axB[3];
        for (int i = 0; i < 3; ++i) {
            axA[i] = ra.getColumn(i);
            axB[i] = rb.getColumn(i);
        }
        const btVector3 d = ta.getOrigin() - tb.getOrigin();  // from b to a
        btScalar best = -BT_LARGE_FLOAT;
        btVector3 bestAxis(0, 1, 0);
        // Separation along a unit axis: the gap between the two boxes' projections.
        auto tryAxis = [&](const btVector3& axis) {
            btScalar extent = 0;
            for (int i = 0; i < 3; ++i) extent += ha[i] * btFabs(axA[i].dot(axis)) + hb[i] * btFabs(axB[i].dot(axis));
            const btScalar gap = btFabs(d.dot(axis)) - extent;
            if (gap > best) {
                best = gap;
                bestAxis = axis;
            }
            return gap <= 0;
        };
        bool overlap = true;
        for (int i = 0; i < 3 && overlap; ++i) overlap = tryAxis(axA[i]) && tryAxis(axB[i]);
        for (int i = 0; i < 3 && overlap; ++i) {
            for (int j = 0; j < 3 && overlap; ++j) {
                btVector3 axis = axA[i].cross(axB[j]);
                const btScalar len = axis.length();
                if (len < 1e-5f) continue;  // parallel edges: the face axes decide
                overlap = tryAxis(axis / len);
            }
        }
        if (!overlap) return;
        const btVector3 n = bestAxis.dot(d) < 0 ? -bestAxis : bestAxis;  // on b, towards a
        // The corner of a that reaches deepest into b, and where it would leave b.
        btVector3 deepest = ta.getOrigin();
        for (int i = 0; i < 3; ++i) deepest -= axA[i] * (axA[i].dot(n) > 0 ? ha[i] : -ha[i]);
        result->addContactPoint(n, deepest - n * best, best);
    }
};

// Sphere or capsule against sphere or capsule where one of them is a trigger: the closest
// points of the two core segments give overlap, point and normal in closed form. Bullet's
// general convex test and its contact cache cost several times more, and triggers (a train's
// riders overlap each other all the time) only need to know whether they touch. Solid pairs
// go to Bullet's own algorithms.
class TriggerRoundAlgorithm : public OwnManifoldAlgorithm {
public:
    TriggerRoundAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                          const btCollisionObjectWrapper* w1)
        : OwnManifoldAlgorithm(ci, w0, w1), threshold_(manifold_->getContactBreakingThreshold()) {}

    // The core segment (end points in world space) and radius of a sphere or capsule.
    static btScalar core(const btCollisionObjectWrapper* w, btVector3& a, btVector3& b) {
        const btTransform& t = w->getWorldTransform();
        const btCollisionShape* shape = w->getCollisionShape();
        if (shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
            a = b = t.getOrigin();
            return static_cast<const btSphereShape*>(shape)->getRadius();
        }
        const auto* cap = static_cast<const btCapsuleShape*>(shape);
        const btVector3 axis = t.getBasis().getColumn(cap->getUpAxis()) * cap->getHalfHeight();
        a = t.getOrigin() - axis;
        b = t.getOrigin() + axis;
        return cap->getRadius();
    }

    // Closest points of segments p0-p1 and q0-q1.
    static void closest(const btVector3& p0, const btVector3& p1, const btVector3& q0, const btVector3& q1,
                        btVector3& onP, btVector3& onQ) {
        const btVector3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
        const btScalar a = d1.length2(), e = d2.length2(), f = d2.dot(r);
        btScalar s = 0, t = 0;
        if (a <= 1e-12f && e <= 1e-12f) {
        } else if (a <= 1e-12f) {
            t = btClamped(f / e, btScalar(0), btScalar(1));
        } else {
            const btScalar c = d1.dot(r);
            if (e <= 1e-12f) {
                s = btClamped(-c / a, btScalar(0), btScalar(1));
            } else {
                const btScalar b = d1.dot(d2), denom = a * e - b * b;
                s = denom > 1e-12f ? btClamped((b * f - c * e) / denom, btScalar(0), btScalar(1)) : btScalar(0);
                t = (b * s + f) / e;
                if (t < 0) {
                    t = 0;
                    s = btClamped(-c / a, btScalar(0), btScalar(1));
                } else if (t > 1) {
                    t = 1;
                    s = btClamped((b - c) / a, btScalar(0), btScalar(1));
                }
            }
        }
        onP = p0 + d1 * s;
        onQ = q0 + d2 * t;
    }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo&, btManifoldResult*) override {
        manifold_->clearManifold();
        measured_ = true;
        rel_ = manifold_->getBody0()->getWorldTransform().inverseTimes(manifold_->getBody1()->getWorldTransform());
        btVector3 a0, a1, b0, b1;
        const btScalar ra = core(w0, a0, a1);
        const btScalar rb = core(w1, b0, b1);
        btVector3 onA, onB;
        closest(a0, a1, b0, b1, onA, onB);
        btVector3 d = onA - onB;  // from b towards a
        const btScalar len = d.length();
        const btScalar depth = len - ra - rb;
        // Bullet's own sphere pair reports only spheres that overlap or meet; the convex test
        // behind the capsule pairs reports them from just within the breaking distance.
        const bool spheres = w0->getCollisionShape()->getShapeType() == SPHERE_SHAPE_PROXYTYPE &&
                             w1->getCollisionShape()->getShapeType() == SPHERE_SHAPE_PROXYTYPE;
        if (spheres ? depth > 0 : depth >= threshold_) return;
        const btVector3 n = len > 1e-6f ? d / len : btVector3(0, 1, 0);
        const btVector3 pointOnB = onB + n * rb;
        const btVector3 pointOnA = onA - n * ra;
        const bool same = manifold_->getBody0() == w0->getCollisionObject();
        btManifoldPoint pt(btVector3(0, 0, 0), btVector3(0, 0, 0), same ? n : -n, depth);
        pt.m_positionWorldOnA = same ? pointOnA : pointOnB;
        pt.m_positionWorldOnB = same ? pointOnB : pointOnA;
        const btTransform& t0 = manifold_->getBody0()->getWorldTransform();
        pt.m_localPointA = t0.invXform(pt.m_positionWorldOnA);
        pt.m_localPointB = manifold_->getBody1()->getWorldTransform().invXform(pt.m_positionWorldOnB);
        localNormal_ = pt.m_normalWorldOnB * t0.getBasis();  // the normal in body 0's frame
        manifold_->addManifoldPoint(pt);
    }

    // Two triggers that moved rigidly together since they were last measured (riders on one
    // trailer do, every step) still touch or miss exactly as they did: the contact point and
    // normal only follow them. False when the pair must be measured again.
    bool followRigidly() {
        if (!measured_) return false;
        const btTransform& t0 = manifold_->getBody0()->getWorldTransform();
        const btTransform& t1 = manifold_->getBody1()->getWorldTransform();
        const btTransform rel = t0.inverseTimes(t1);
        const btVector3 d = rel.getOrigin() - rel_.getOrigin();
        if (std::fabs(d.x()) > kRigidPosTolerance || std::fabs(d.y()) > kRigidPosTolerance ||
            std::fabs(d.z()) > kRigidPosTolerance)
            return false;
        for (int i = 0; i < 3; ++i) {
            const btVector3 e = rel.getBasis()[i] - rel_.getBasis()[i];
            if (std::fabs(e.x()) > kRigidTurnTolerance || std::fabs(e.y()) > kRigidTurnTolerance ||
                std::fabs(e.z()) > kRigidTurnTolerance)
                return false;
        }
        if (manifold_->getNumContacts() > 0) {
            btManifoldPoint& pt = manifold_->getContactPoint(0);
            pt.m_positionWorldOnA = t0(pt.m_localPointA);
            pt.m_positionWorldOnB = t1(pt.m_localPointB);
            pt.m_normalWorldOnB = t0.getBasis() * localNormal_;
        }
        return true;
    }

    // Bullet's near callback, except for trigger pairs that followRigidly().
    static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
        if (pair.m_algorithm && typeid(*pair.m_algorithm) == typeid(TriggerRoundAlgorithm)) {
            const auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
            const auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
            if (!dispatcher.needsCollision(o0, o1)) return;
            if (static_cast<TriggerRoundAlgorithm*>(pair.m_algorithm)->followRigidly()) return;
        }
        btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    }


private:
    static constexpr btScalar kRigidPosTolerance = 1e-4f;
    static constexpr btScalar kRigidTurnTolerance = 1e-5f;
    btScalar threshold_ = 0;
    bool measured_ = false;
    btTransform rel_;          // body 1's pose in body 0's frame when last measured
    btVector3 localNormal_{0, 1, 0};
};

// Bullet's world with cheaper motion steps: sleeping bodies are skipped, and a body that is not
// turning moves its origin only (Bullet would round-trip its rotation through a quaternion).
// Continuous collision is off for every body, so the continuous branch is left out. Boxes are
// kept current by the physics world itself (every pose it writes, every pose the step makes), so
// Bullet's pass over all of them before the collision step is left out too.
class DynamicsWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

protected:
    static void advance(btRigidBody& body, btScalar dt, btTransform& out) {
        const btVector3& w = body.getAngularVelocity();
        if (w.x() == 0 && w.y() == 0 && w.z() == 0) {
            out.setBasis(body.getWorldTransform().getBasis());
            out.setOrigin(body.getWorldTransform().getOrigin() + body.getLinearVelocity() * dt);
        } else {
            body.predictIntegratedTransform(dt, out);
        }
    }

    void updateAabbs() override {}

    void predictUnconstraintMotion(btScalar dt) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body->isStaticOrKinematicObject() || !body->isActive()) continue;
            // Bullet's damping, without the powers that leave a velocity as it is.
            if (body->getLinearDamping() != 0)
                body->setLinearVelocity(body->getLinearVelocity() * btPow(1 - body->getLinearDamping(), dt));
            const btVector3& w = body->getAngularVelocity();
            if (body->getAngularDamping() != 0 && !(w.x() == 0 && w.y() == 0 && w.z() == 0))
                body->setAngularVelocity(w * btPow(1 - body->getAngularDamping(), dt));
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
        bool inUse = false;
        bool configured = false;
        uint32_t slot = 0;
        uint32_t serial = 0;
        int32_t body = -1;
        bool trigger = false;
        bool inBodyShape = false;
        std::unique_ptr<btCollisionShape> shape;
        std::unique_ptr<btCollisionObject> object;  // static and trigger colliders
        ShapeParams params;
        GameObject* parent = nullptr;
        // Geometry in world units, and the shape's world pose (rays, bounds).
        Vec3 centerScaled{};
        Vec3 half{};
        float radius = 0, halfSegment = 0;
        int axis = 1;
        Vec3 pos{};
        Quat rot{};
        // Pose relative to the body's object, when part of the body's shape.
        Vec3 localPos{};
        Quat localRot{};
    };
    struct BodyRec {
        Rigidbody* rb = nullptr;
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
        bool inWorld = false;
        bool dirty = true;
        bool settled = false;  // asleep, and its resting pose already written back
    };

    btDefaultCollisionConfiguration config;
    Dispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    PairFilter filter;
    btSphereShape placeholder{0.01f};
    CapsuleBoxAlgorithm::CreateFunc capsuleBox, boxCapsule;
    TriggerOrSolidCreateFunc<TriggerBoxBoxAlgorithm> boxBox;
    TriggerOrSolidCreateFunc<TriggerRoundAlgorithm> roundPairs[2][2];  // [sphere or capsule][sphere or capsule]

    std::vector<ColliderRec> colliders;
    std::vector<int32_t> freeColliders;
    std::vector<BodyRec> bodies;
    std::vector<int32_t> freeBodies;
    uint32_t nextSerial = 1;
    bool structureDirty = false;
    int liveColliders = 0;

    Impl() {
        world.getPairCache()->setOverlapFilterCallback(&filter);
        dispatcher.setNearCallback(&TriggerRoundAlgorithm::nearCallback);
        boxCapsule.m_swapped = true;
        dispatcher.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &capsuleBox);
        dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &boxCapsule);
        boxBox.solid = config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE);
        dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &boxBox);
        const int round[2] = {SPHERE_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                roundPairs[i][j].solid = config.getCollisionAlgorithmCreateFunc(round[i], round[j]);
                dispatcher.registerCollisionCreateFunc(round[i], round[j], &roundPairs[i][j]);
            }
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
        r.rot = t.rotation();
        r.pos = t.position() + r.rot * r.centerScaled;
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

    // --- own objects (static and trigger colliders) ---------------------------------------

    void addOwnObject(int32_t index) {
        ColliderRec& r = colliders[size_t(index)];
        if (!r.object) r.object = std::make_unique<btCollisionObject>();
        btCollisionObject& o = *r.object;
        o.setCollisionShape(r.shape.get());
        o.setWorldTransform(bt(r.pos, r.rot));
        o.setInterpolationWorldTransform(o.getWorldTransform());
        o.setUserIndex(index);
        o.setUserIndex2(r.body + 1);
        int flags = r.body < 0 ? btCollisionObject::CF_STATIC_OBJECT : btCollisionObject::CF_KINEMATIC_OBJECT;
        if (r.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        o.setCollisionFlags(flags);
        const int group = r.body < 0 ? (r.trigger ? kStaticTrigger : kStaticSolid) : kBodyTrigger;
        world.addCollisionObject(&o, group, maskOf(group));
        // Static objects count as asleep; a trigger on a body sleeps and wakes with its body
        // (set before every step), awake to begin with so that it finds its pairs.
        o.forceActivationState(r.body < 0 ? ISLAND_SLEEPING : ACTIVE_TAG);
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
        const int group = b.solids.empty() ? 0 : (b.kinematic ? kKinematicSolid : kDynamicSolid);
        world.addRigidBody(&body, group, maskOf(group));
        body.setSleepingThresholds(kSleepLinear, kSleepAngular);
        body.forceActivationState(ACTIVE_TAG);
        body.setDeactivationTime(0);
        b.settled = false;
        body.setGravity(b.gravity && !b.kinematic ? world.getGravity() : btVector3(0, 0, 0));
        b.inWorld = true;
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
        if (!r.inBodyShape) addOwnObject(index);
        r.configured = true;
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

PhysicsWorld::PairCensus PhysicsWorld::pairCensus() const {
    const Impl& m = *impl_;
    PairCensus out;
    for (const PairEntry& p : lastPairs_) {
        const auto& a = m.colliders[size_t(p.a)];
        const auto& b = m.colliders[size_t(p.b)];
        int ka = int(m.kindOf(a)), kb = int(m.kindOf(b));
        if (kb < ka) std::swap(ka, kb);
        ++out.touching[int(a.trigger) + int(b.trigger)][ka][kb];
    }
    out.broadphasePairs = m.broadphase.getOverlappingPairCache()->getNumOverlappingPairs();
    out.manifolds = m.dispatcher.getNumManifolds();
    for (int i = 0; i < out.manifolds; ++i)
        if (m.dispatcher.getManifoldByIndexInternal(i)->getNumContacts() > 0) ++out.manifoldsWithPoints;
    return out;
}

bool PhysicsWorld::isSleeping(const Rigidbody& rb) const {
    if (rb.physicsIndex_ < 0) return false;
    const Impl::BodyRec& b = impl_->bodies[size_t(rb.physicsIndex_)];
    return b.inWorld && !b.body->isActive();
}

void PhysicsWorld::addForceAtPosition(Rigidbody& rb, Vec3 force, Vec3 point) {
    if (rb.physicsIndex_ < 0) return;
    Impl::BodyRec& b = impl_->bodies[size_t(rb.physicsIndex_)];
    if (!b.inWorld || b.kinematic) return;
    b.body->applyForce(bt(force), bt(point) - b.body->getCenterOfMassPosition());
}

void PhysicsWorld::setGravity(Vec3 g) {
    gravity_ = g;
    impl_->world.setGravity(bt(g));
    for (auto& b : impl_->bodies)
        if (b.inUse && b.inWorld && b.gravity && !b.kinematic) {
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
    }
    Impl::ColliderRec& r = m.colliders[size_t(index)];
    r.c = &c;
    r.inUse = true;
    r.configured = false;
    r.slot = c.ref().slotIndex();
    r.serial = m.nextSerial++;
    r.body = -1;
    r.inBodyShape = false;
    m.buildShape(r, readParams(c, c.transform().lossyScale()));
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
    for (size_t i = 0; i < m.colliders.size(); ++i) {
        Impl::ColliderRec& r = m.colliders[i];
        if (!r.inUse) continue;
        Collider& c = *r.c;
        const Transform& t = c.transform();
        if (t.parentObject() != r.parent) {  // moved in the hierarchy: find owners again
            m.resolve();
            return syncTransforms();
        }
        const ShapeParams p = readParams(c, t.lossyScale());
        const bool triggerChanged = c.isTrigger != r.trigger;
        if (triggerChanged) purgePairsOf(int32_t(i));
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
        m.refreshPose(r);
        if (r.inBodyShape) {
            Impl::BodyRec& b = m.bodies[size_t(r.body)];
            if (&c.gameObject() == &b.rb->gameObject() || b.dirty) continue;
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
        } else if (!(oldPos == r.pos) || !(oldRot == r.rot)) {
            const bool isStatic = r.body < 0;
            if (isStatic) m.wakeAround(*r.object);  // what rested on it at the old place
            r.object->setWorldTransform(bt(r.pos, r.rot));
            m.world.updateSingleAabb(r.object.get());
            if (isStatic) m.wakeAround(*r.object);  // what it now meets
        }
    }
    for (size_t i = 0; i < m.bodies.size(); ++i) {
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
        const Transform& t = rb.transform();
        const Vec3 p = t.position();
        const Quat q = t.rotation();
        if (!(p == b.lastPos) || !(q == b.lastRot)) {
            const btTransform pose = bt(p, q);
            body.setWorldTransform(pose);
            if (!b.kinematic || (p - b.lastPos).sqrLength() > kTeleportDistance * kTeleportDistance)
                body.setInterpolationWorldTransform(pose);
            // A body without solids pairs with nothing (its triggers have their own boxes):
            // re-filing its box would only cost broadphase queries.
            if (!b.solids.empty()) m.world.updateSingleAabb(&body);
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
    // Triggers on bodies sleep and wake with their body.
    for (Impl::BodyRec& b : m.bodies) {
        if (!b.inUse || !b.inWorld) continue;
        const int state = b.body->isActive() ? ACTIVE_TAG : ISLAND_SLEEPING;
        for (int32_t ci : b.colliders) {
            Impl::ColliderRec& r = m.colliders[size_t(ci)];
            if (!r.inBodyShape && r.object && r.object->getActivationState() != state)
                r.object->forceActivationState(state);
        }
    }
}

void PhysicsWorld::physicsStep(float step) {
    Impl& m = *impl_;
    syncTransforms();
    wheels_->applyForces(*this, step);
    m.world.stepSimulation(step, 0, step);
    ++steps_;

    // Dynamic bodies' poses back to their transforms, and their colliders' poses for rays.
    for (size_t i = 0; i < m.bodies.size(); ++i) {
        Impl::BodyRec& b = m.bodies[i];
        if (!b.inUse || b.kinematic || !b.inWorld) continue;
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
        if (!b.solids.empty()) m.world.updateSingleAabb(&body);
        for (int32_t ci : b.colliders) {
            Impl::ColliderRec& r = m.colliders[size_t(ci)];
            m.refreshPose(r);
            if (!r.inBodyShape) {
                r.object->setWorldTransform(bt(r.pos, r.rot));
                m.world.updateSingleAabb(r.object.get());
            }
        }
    }

    collectPairs();
    diffPairs();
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
            const PairEvents kind = pairEvents(m.kindOf(r0), r0.trigger, m.kindOf(r1), r1.trigger);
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
    std::sort(pairs_.begin(), pairs_.end(), [](const PairEntry& x, const PairEntry& y) {
        return x.key != y.key ? x.key < y.key : x.depth < y.depth;
    });
    pairs_.erase(std::unique(pairs_.begin(), pairs_.end(),
                             [](const PairEntry& x, const PairEntry& y) { return x.key == y.key; }),
                 pairs_.end());
}

void PhysicsWorld::diffPairs() {
    pending_.clear();
    auto push = [this](Pending::Type type, const PairEntry& p) {
        pending_.push_back({type, p.a, p.b, p.serialA, p.serialB, p.point, p.normal});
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

void PhysicsWorld::deliverSide(Pending::Type type, int32_t self, int32_t other, Vec3 point, Vec3 normal) {
    Impl& m = *impl_;
    const auto& me = m.colliders[size_t(self)];
    const auto& them = m.colliders[size_t(other)];
    Contact contact;
    contact.ownCollider = me.c->ref();
    contact.otherCollider = them.c->ref();
    contact.other = them.c->gameObject().ref();
    contact.point = point;
    contact.normal = normal;
    contact.relativeVelocity = m.velocityOf(me) - m.velocityOf(them);

    recipients_.clear();
    GameObject& own = me.c->gameObject();
    for (const auto& comp : own.components()) recipients_.push_back(comp.get());
    if (me.body >= 0) {
        GameObject& bodyObject = m.bodies[size_t(me.body)].rb->gameObject();
        if (&bodyObject != &own)
            for (const auto& comp : bodyObject.components()) recipients_.push_back(comp.get());
    }
    // Handlers may add components or spawn; the list above is this event's audience.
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
    for (size_t k = 0; k < pending_.size(); ++k) {
        const Pending e = pending_[k];
        if (!live(e.a, e.serialA) || !live(e.b, e.serialB)) continue;
        deliverSide(e.type, e.a, e.b, e.point, e.normal);
        if (!live(e.a, e.serialA) || !live(e.b, e.serialB)) continue;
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
    if (m.structureDirty) syncTransforms();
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
