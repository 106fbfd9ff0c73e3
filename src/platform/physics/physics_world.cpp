// The physics world: one step as a list of phases, and the world's queries.
//
// Requirements: Bullet 3 for the solid pairs (bullet_adapter.h is the one file that knows its
// internals); the scene's transforms and the physics components' fields as the truth between
// steps.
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
//
// Data: the records of physics_impl.h. The jobs live in files of their own: physics_records.cpp
// (bodies and colliders), physics_sync.cpp (transforms in and out), solid_contacts.cpp,
// trigger_contacts.cpp, contact_delivery.cpp and ray_casts.cpp.
#include "platform/physics/physics.h"

#include <algorithm>

#include "platform/physics/physics_impl.h"

namespace convoy {

using namespace physics_detail;

PhysicsWorld::Impl::Impl() {
    pairs.reserve(1024);
    lastPairs.reserve(1024);
    pairPermutation.reserve(1024);
    pairOrder.reserve(1024);
    sortedPairs.reserve(1024);
    triggerEvents.reserve(512);
    candidates.reserve(2048);
    solidEvents.reserve(512);
    pending.reserve(512);  // trades buffers with the lists it merges
    recipients.reserve(32);
}

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()), wheels_(std::make_unique<WheelSuspension>()) {
    impl_->world.setGravity(bt(gravity_));
}

PhysicsWorld::~PhysicsWorld() {
    for (auto& r : impl_->colliders)
        if (r.inUse) r.c->physicsIndex_ = -1;
    for (auto& b : impl_->bodies)
        if (b.inUse) b.rb->physicsIndex_ = -1;
}

void PhysicsWorld::physicsStep(float step) {
    Impl& m = *impl_;
    // Owners, then the scene's transforms and Rigidbody fields, into the records and Bullet.
    syncTransforms();
    // Forces for this step: the wheels' suspension and grip.
    wheels_->applyForces(*this, step);
    // Motion: Bullet steps the bodies with solids, we step the bodies without.
    m.world.stepSimulation(step, 0, step);
    m.stepBodiesOnTheirOwn(step);
    ++steps_;
    // Dynamic bodies' poses back to their transforms, and their colliders' poses.
    m.writeBack();
    // Solid contacts: Bullet's manifolds into sorted pairs, and their events.
    m.collectSolidPairs();
    m.sortSolidPairs();
    m.diffSolidPairs();
    // Trigger contacts: the sweep's candidates measured, and their events.
    m.collectTriggerPairs();
    // Both kinds of event in key order, to the components that listen.
    m.mergeEvents();
    m.deliver();
}

int PhysicsWorld::colliderCount() const noexcept { return impl_->liveColliders; }

int PhysicsWorld::touchingPairCount() const noexcept {
    return static_cast<int>(impl_->lastPairs.size()) + impl_->touchingTriggerPairs;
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
    for (const Impl::PairEntry& p : m.lastPairs) count(p.a, p.b);
    for (const TriggerPair& p : m.triggerPairs.pairs())
        if (p.touching && p.a >= 0) count(p.a, p.b);
    out.broadphasePairs = m.broadphase.getOverlappingPairCache()->getNumOverlappingPairs();
    out.triggerCandidates = m.triggerCandidates;
    out.boxPairsMet = m.sweepPairsMet;
    out.triggersMeasured = m.triggersMeasured;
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

bool PhysicsWorld::colliderBounds(const Collider& c, Vec3& min, Vec3& max) const {
    if (c.physicsIndex_ < 0) return false;
    const auto& r = impl_->colliders[size_t(c.physicsIndex_)];
    Vec3 e;
    const Vec3 ax = r.rot * Vec3::right(), ay = r.rot * Vec3::up(), az = r.rot * Vec3::forward();
    switch (r.params.type) {
        case Collider::Shape::Box: e = absv(ax) * r.half.x + absv(ay) * r.half.y + absv(az) * r.half.z; break;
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

}  // namespace convoy
