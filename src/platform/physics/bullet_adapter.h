#pragma once
// The one place that knows Bullet's internals: written against Bullet 3.24 (Debian's
// libbullet-dev 3.24), whose btDiscreteDynamicsWorld steps by the virtual calls overridden here,
// whose btDbvtBroadphase keeps its two trees in m_sets[0] and m_sets[1], and whose btDbvtAabbMm
// holds its minimum and maximum corners side by side. A newer Bullet that changes any of these
// must be checked against this file first.
//
// Needs: Bullet's collision and dynamics headers. Gives the physics world its Bullet world (a
// dispatcher that skips pairs of two sleepers, a closest-point capsule-box test, cheaper motion
// steps), one step of a body kept out of Bullet's world, and a walk over the broadphase trees
// for ray casts. Data: none of its own beyond the Bullet objects in BulletWorld.
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>

#include "platform/math/math.h"

namespace convoy::physics_detail {

inline btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 cv(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
inline Quat cq(const btQuaternion& q) { return {float(q.x()), float(q.y()), float(q.z()), float(q.w())}; }
inline btTransform bt(Vec3 p, Quat q) { return btTransform(bt(q), bt(p)); }

// Unity-style drag (v /= 1 + drag * dt per step) as Bullet's per-second damping fraction.
float dampingFor(float drag);

// Pairs are chosen by the broadphase groups. Two objects that are both asleep or static keep
// their last contacts (static objects count as asleep).
struct Dispatcher : btCollisionDispatcher {
    using btCollisionDispatcher::btCollisionDispatcher;
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;
};

// Makes the closest-point capsule-box test for a pair; m_swapped when the box comes first.
struct CapsuleBoxCreateFunc : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* w0,
                                                   const btCollisionObjectWrapper* w1) override;
};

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
    void predictUnconstraintMotion(btScalar dt) override;
    void integrateTransforms(btScalar dt) override;
};

// Bullet's side of one physics world, set up as the physics world needs it.
struct BulletWorld {
    btDefaultCollisionConfiguration config;
    Dispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btSphereShape placeholder{0.01f};  // the shape of a body that has no solids
    CapsuleBoxCreateFunc capsuleBox, boxCapsule;

    BulletWorld();
};

// A body's pose after dt at its velocities. One that is not turning moves its origin only
// (Bullet would round-trip its rotation through a quaternion).
inline void advance(btRigidBody& body, btScalar dt, btTransform& out) {
    const btVector3& w = body.getAngularVelocity();
    if (w.x() == 0 && w.y() == 0 && w.z() == 0) {
        out.setBasis(body.getWorldTransform().getBasis());
        out.setOrigin(body.getWorldTransform().getOrigin() + body.getLinearVelocity() * dt);
    } else {
        body.predictIntegratedTransform(dt, out);
    }
}

// Bullet's damping, without the powers that leave a velocity as it is.
inline void applyDamping(btRigidBody& body, btScalar dt) {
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
inline bool stepOnItsOwn(btRigidBody& body, btScalar dt) {
    const btVector3 zero(0, 0, 0);
    bool moved = false;
    if (body.isKinematicObject()) {
        if (body.getActivationState() != ISLAND_SLEEPING) body.saveKinematicState(dt);
    } else if (body.isActive() &&
               (body.getLinearVelocity() != zero || body.getAngularVelocity() != zero || body.getGravity() != zero ||
                body.getTotalForce() != zero || body.getTotalTorque() != zero)) {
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


// A broadphase box's corners: [0] its minimum, [1] its maximum.
inline const btVector3* cornersOf(const btDbvtVolume& v) {
    static_assert(sizeof(btDbvtVolume) == 2 * sizeof(btVector3));  // Mins() and Maxs() side by side
    return &v.Mins();
}

// Walks both broadphase trees, the nearer of two boxes first: no virtual call per box, and
// subtrees the ray enters beyond limit() are skipped. enter(volume) is where the ray enters the
// box, or infinity if it misses it; visit(proxy) gets every leaf reached and may lower limit()
// (then the boxes still waiting are held against the new limit). False if a tree is too deep for
// the stack (then the caller asks Bullet to walk it).
template <class Enter, class Limit, class Visit>
bool walkBroadphase(const btDbvtBroadphase& broadphase, Enter&& enter, Limit&& limit, Visit&& visit) {
    constexpr int kStack = 256;
    struct Waiting {
        const btDbvtNode* node;
        float at;  // where the ray enters its box
    };
    Waiting stack[kStack];
    for (const btDbvt& tree : broadphase.m_sets) {
        if (!tree.m_root) continue;
        int depth = 0;
        stack[depth++] = {tree.m_root, enter(tree.m_root->volume)};
        while (depth > 0) {
            const Waiting w = stack[--depth];
            if (!(w.at <= limit())) continue;
            if (w.node->isleaf()) {
                visit(static_cast<const btBroadphaseProxy*>(w.node->data));
                continue;
            }
            if (depth + 2 > kStack) return false;
            Waiting near{w.node->childs[0], enter(w.node->childs[0]->volume)};
            Waiting far{w.node->childs[1], enter(w.node->childs[1]->volume)};
            if (far.at < near.at) std::swap(near, far);
            if (far.at <= limit()) stack[depth++] = far;
            if (near.at <= limit()) stack[depth++] = near;
        }
    }
    return true;
}

}  // namespace convoy::physics_detail
