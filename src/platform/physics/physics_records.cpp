// The physics world's body and collider records: registration, the Bullet shape of each
// collider, the Bullet body of each Rigidbody, and which body owns which collider.
//
// Needs: physics_impl.h (the records), Bullet. How: a collider belongs to the nearest Rigidbody
// on its object or an ancestor (ownerOf); a body's solids make its Bullet shape (the collider's
// own shape when there is one at the body's origin, else a compound), its triggers none; a
// static solid is a btCollisionObject of its own. Changes mark records dirty and resolve()
// brings owners and bodies up to date before the next sync. Anything that could change a
// sleeping pair wakes what is around it.
#include <algorithm>

#include "platform/physics/physics_impl.h"

namespace convoy {

using namespace physics_detail;

PhysicsWorld::Impl::~Impl() {
    for (auto& c : colliders)
        if (c.object && c.object->getBroadphaseHandle()) world.removeCollisionObject(c.object.get());
    for (auto& b : bodies)
        if (b.body && b.inWorld) world.removeRigidBody(b.body.get());
}

// Wakes every body whose box overlaps this one (a static collider appeared, moved or went).
// With no body asleep there is nothing to wake, and the walk is skipped: at a load it would
// visit, for each static collider, every static one it overlaps.
void PhysicsWorld::Impl::wakeAround(btVector3 lo, btVector3 hi) {
    const bool anyAsleep = std::any_of(bodies.begin(), bodies.end(),
                                       [](const BodyRec& b) { return b.inUse && b.inWorld && !b.body->isActive(); });
    if (!anyAsleep) return;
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

void PhysicsWorld::Impl::buildShape(ColliderRec& r, const ShapeParams& p) {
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

// --- own objects (static solid colliders) ----------------------------------------------------

void PhysicsWorld::Impl::addOwnObject(int32_t index) {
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

void PhysicsWorld::Impl::removeOwnObject(ColliderRec& r) {
    if (r.object && r.object->getBroadphaseHandle()) {
        wakeAround(*r.object);
        world.removeCollisionObject(r.object.get());
    }
}

// --- bodies ----------------------------------------------------------------------------------

void PhysicsWorld::Impl::removeBodyFromWorld(BodyRec& b) {
    if (b.inWorld) {
        wakeAround(*b.body);
        world.removeRigidBody(b.body.get());
    }
    b.inWorld = false;
    b.onItsOwn = false;
}

namespace {

using Impl = PhysicsWorld::Impl;

// The body's shape from its solids: the one solid's own shape when it sits at the body's
// origin, else a compound of them all (the placeholder when there are none).
btCollisionShape* bodyShape(Impl& m, Impl::BodyRec& b) {
    btCollisionShape* shape = &m.placeholder;
    b.usesCompound = false;
    b.compound.reset();
    if (b.solids.size() == 1) {
        Impl::ColliderRec& r = m.colliders[size_t(b.solids[0])];
        m.computeLocal(r, b);
        if (r.localPos.sqrLength() < 1e-12f && nearlySame(r.localRot, Quat::identity())) shape = r.shape.get();
    }
    if (shape == &m.placeholder && !b.solids.empty()) {
        b.compound = std::make_unique<btCompoundShape>(b.solids.size() > 8);
        for (int32_t ci : b.solids) {
            Impl::ColliderRec& r = m.colliders[size_t(ci)];
            m.computeLocal(r, b);
            b.compound->addChildShape(bt(r.localPos, r.localRot), r.shape.get());
        }
        b.usesCompound = true;
        shape = b.compound.get();
    }
    return shape;
}

// Pose, mass, velocities, turning and damping of the body as its Rigidbody now asks.
void setMotion(Impl::BodyRec& b, btCollisionShape& shape) {
    const Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    body.setCollisionShape(&shape);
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
        shape.calculateLocalInertia(mass, inertia);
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
}

}  // namespace

// Rebuilds the body's shape and mass from its solids and flags and puts it back in the world.
void PhysicsWorld::Impl::rebuildBody(int32_t index) {
    BodyRec& b = bodies[size_t(index)];
    removeBodyFromWorld(b);
    const Rigidbody& rb = *b.rb;
    b.kinematic = rb.isKinematic;
    b.gravity = rb.useGravity;
    b.mass = rb.mass;
    b.drag = rb.drag;
    b.angularDrag = rb.angularDrag;
    b.freeze = rb.freezeRotation;

    setMotion(b, *bodyShape(*this, b));
    btRigidBody& body = *b.body;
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

// --- attaching colliders ---------------------------------------------------------------------

void PhysicsWorld::Impl::detach(int32_t index) {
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

int32_t PhysicsWorld::Impl::ownerOf(const Collider& c) const {
    for (const GameObject* o = &c.gameObject(); o; o = o->transform().parentObject()) {
        if (!bodiesOnObject.count(o)) continue;
        for (const auto& comp : o->components()) {
            auto* rb = componentCast<Rigidbody>(comp.get());
            if (rb && rb->physicsIndex_ >= 0) return rb->physicsIndex_;
        }
    }
    return -1;
}

void PhysicsWorld::Impl::attach(int32_t index, int32_t body) {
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

// Every collider to its owner as the hierarchy now is, and dirty bodies rebuilt.
void PhysicsWorld::Impl::resolve() {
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

// Whether a collider's object moved in the hierarchy since owners were resolved. Only looked at
// when the world's structure changed: every reparenting changes it.
bool PhysicsWorld::Impl::parentsChanged() {
    const ColliderRec* first = nullptr;
    for (const ColliderRec& r : colliders)
        if (r.inUse) {
            first = &r;
            break;
        }
    if (!first) return false;
    const uint64_t version = first->c->gameObject().world().structureVersion();
    if (version == parentsCheckedAt) return false;
    parentsCheckedAt = version;
    for (const ColliderRec& r : colliders)
        if (r.inUse && r.t->parentObject() != r.parent) return true;
    return false;
}

// --- registration ----------------------------------------------------------------------------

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
    r.seenChanges = 0;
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
    m.purgePairsOf(index);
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
    b.seenChanges = 0;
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
    ++m.bodiesOnObject[&rb.gameObject()];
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
    if (auto on = m.bodiesOnObject.find(&rb.gameObject()); on != m.bodiesOnObject.end() && --on->second == 0)
        m.bodiesOnObject.erase(on);
    m.freeBodies.push_back(index);
    m.structureDirty = true;
}

}  // namespace convoy
