// Transform sync and write-back: the scene's transforms and Rigidbody fields into the records
// and Bullet before a step, and the dynamic bodies' poses and velocities back afterwards.
//
// Needs: physics_impl.h. How: owners are resolved first (colliders that came, went or moved in
// the hierarchy), then every collider is compared with what its record saw last (shape fields,
// scale, trigger flag, pose) and every body with its Rigidbody (flags, pose, velocities); only
// what changed is written to Bullet, and writing wakes the body. Data: the records' seenPos,
// seenRot, lastPos, lastRot, lastVel and lastAngVel are what was last read or written.
#include <algorithm>

#include "platform/core/prefetch.h"
#include "platform/physics/physics_impl.h"

namespace convoy {

using namespace physics_detail;

namespace {

using Impl = PhysicsWorld::Impl;

// How far into a transform its change count lies (after the owner and parent pointers).
constexpr size_t kChangeCountReach = 2 * sizeof(void*) + sizeof(uint32_t);

// A collider whose shape fields, scale or trigger flag changed: a new shape, attached again to
// the body it had.
void reshape(Impl& m, int32_t index, const ShapeParams& p) {
    Impl::ColliderRec& r = m.colliders[size_t(index)];
    const int32_t body = r.body;
    m.detach(index);
    if (body >= 0 && m.bodies[size_t(body)].dirty) m.rebuildBody(body);
    m.buildShape(r, p);
    m.attach(index, body);
}

// A collider's pose to its record, and to Bullet where the collider is a shape of its own or a
// child of its body's compound.
inline void syncColliderPose(Impl& m, Impl::ColliderRec& r, int32_t index) {
    const Transform& t = *r.t;
    const Vec3 oldPos = r.pos;
    const Quat oldRot = r.rot;
    const Vec3 at = t.position();
    const Quat turn = t.rotation();
    // Where the last step or sync left it (a solid on a child of its body's object is looked
    // at again: the body may have moved under it).
    const bool ownPose = !r.inBodyShape || r.onBodyObject;
    if (ownPose && at == r.seenPos && turn == r.seenRot) return;
    m.refreshPose(r, at, turn);
    if (r.inBodyShape) {
        Impl::BodyRec& b = m.bodies[size_t(r.body)];
        if (r.onBodyObject || b.dirty) return;
        const Vec3 lp = r.localPos;
        const Quat lr = r.localRot;
        m.computeLocal(r, b);
        if (nearlySame(lp, r.localPos) && nearlySame(lr, r.localRot)) return;
        if (b.usesCompound) {
            const auto it = std::find(b.solids.begin(), b.solids.end(), index);
            b.compound->updateChildTransform(int(it - b.solids.begin()), bt(r.localPos, r.localRot));
            b.body->activate(true);
            m.world.updateSingleAabb(b.body.get());
        } else {
            b.dirty = true;
        }
    } else if (r.object && r.object->getBroadphaseHandle() && (!(oldPos == r.pos) || !(oldRot == r.rot))) {
        // (A reused record may keep the Bullet object of a static solid it once was.)
        m.wakeAround(*r.object);  // what rested on it at the old place
        r.object->setWorldTransform(bt(r.pos, r.rot));
        m.world.updateSingleAabb(r.object.get());
        m.wakeAround(*r.object);  // what it now meets
    }
}

// A body's Rigidbody fields and transform to Bullet; a changed mass, drag or flag rebuilds it.
inline void syncBody(Impl& m, int32_t index, Vec3 gravity) {
    Impl::BodyRec& b = m.bodies[size_t(index)];
    Rigidbody& rb = *b.rb;
    if (b.dirty || rb.isKinematic != b.kinematic || rb.mass != b.mass || rb.drag != b.drag ||
        rb.angularDrag != b.angularDrag || rb.freezeRotation != b.freeze) {
        m.rebuildBody(index);
        return;
    }
    btRigidBody& body = *b.body;
    bool wake = false;
    if (rb.useGravity != b.gravity) {
        b.gravity = rb.useGravity;
        body.setGravity(b.gravity && !b.kinematic ? bt(gravity) : btVector3(0, 0, 0));
        wake = true;
    }
    const Transform& t = *b.t;
    if (t.changeCount() != b.seenChanges) {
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
        b.seenChanges = t.changeCount();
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

}  // namespace

void PhysicsWorld::syncTransforms() {
    Impl& m = *impl_;
    // Owners first: colliders that came or went, or whose objects moved in the hierarchy.
    if (m.structureDirty || m.parentsChanged()) m.resolve();
    m.syncColliders();
    m.syncBodies(gravity_);
}

void PhysicsWorld::Impl::syncColliders() {
    Impl& m = *this;
    // Every collider's component and transform are read, scattered over memory: both are
    // prefetched a few records ahead (the record keeps the transform's address for that).
    const size_t n = m.colliders.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + 8 < n && m.colliders[i + 8].inUse) {
            // The shape fields lie past the collider's first line; of a transform only the
            // change count is read unless it grew, and it lies in the transform's first bytes.
            prefetchSpan(m.colliders[i + 8].c, sizeof(BoxCollider));
            prefetchSpan(m.colliders[i + 8].t, kChangeCountReach);
        }
        Impl::ColliderRec& r = m.colliders[i];
        if (!r.inUse) continue;
        const Collider& c = *r.c;
        const Transform& t = *r.t;
        // A solid on a child of its body's object is looked at every step: the body may have
        // moved under it.
        const bool unmoved = t.changeCount() == r.seenChanges && (!r.inBodyShape || r.onBodyObject);
        // (A collider keeps its shape type.)
        const ShapeParams p = readParams(c, unmoved ? r.params.scale : t.lossyScale(), r.params.type);
        const bool triggerChanged = c.isTrigger != r.trigger;
        if (triggerChanged) {
            // The pairs of the collider it was end without exit events, and those of the new kind begin.
            m.purgePairsOf(int32_t(i));
            r.serial = m.nextSerial++;
        }
        if (triggerChanged || !(p == r.params)) reshape(m, int32_t(i), p);
        else if (!unmoved) syncColliderPose(m, r, int32_t(i));
        r.seenChanges = t.changeCount();
    }
}

void PhysicsWorld::Impl::syncBodies(Vec3 gravity) {
    Impl& m = *this;
    const size_t n = m.bodies.size();
    for (size_t i = 0; i < n; ++i) {
        // (Bullet's body is written only when something changed.)
        if (i + 8 < n && m.bodies[i + 8].inUse) {
            prefetchSpan(m.bodies[i + 8].rb, sizeof(Rigidbody));
            prefetchSpan(m.bodies[i + 8].t, kChangeCountReach);
        }
        if (m.bodies[i].inUse) syncBody(m, int32_t(i), gravity);
    }
}

void PhysicsWorld::Impl::stepBodiesOnTheirOwn(float step) {
    Impl& m = *this;
    // Bullet's bodies are large and scattered: each is prefetched a few records ahead.
    for (size_t i = 0; i < m.bodies.size(); ++i) {
        if (i + 4 < m.bodies.size() && m.bodies[i + 4].onItsOwn) prefetchObject(m.bodies[i + 4].body.get());
        Impl::BodyRec& b = m.bodies[i];
        if (b.inUse && b.onItsOwn) b.stillOnItsOwn = !stepOnItsOwn(*b.body, step);
    }
}

void PhysicsWorld::Impl::writeBack() {
    Impl& m = *this;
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
        b.seenChanges = t.changeCount();
        b.rb->velocity = cv(body.getLinearVelocity());
        b.rb->angularVelocity = cv(body.getAngularVelocity());
        b.lastVel = b.rb->velocity;
        b.lastAngVel = b.rb->angularVelocity;
        if (b.inWorld) m.world.updateSingleAabb(&body);
        // This step's sync found every collider's fields and scale as its record holds them, and
        // a pose write changes no scale: with the new pose read, the record is up to date again.
        for (int32_t ci : b.colliders) {
            Impl::ColliderRec& r = m.colliders[size_t(ci)];
            m.refreshPose(r);
            r.seenChanges = r.t->changeCount();
        }
    }
}

}  // namespace convoy
