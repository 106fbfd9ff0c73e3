// The physics components' field tables and their registration with the physics world on
// enable and disable. Needs the physics world (physics.h); no data of its own.
#include "platform/physics/physics.h"

namespace convoy {

// `physicsIndex_` stays out of the table: it is the body's place in a running physics world, not
// scene data.
void Rigidbody::describe(TypeBuilder<Rigidbody>& t) {
    t.name("Rigidbody")
        .field("isKinematic", &Rigidbody::isKinematic)
        .field("useGravity", &Rigidbody::useGravity)
        .field("mass", &Rigidbody::mass)
        .field("drag", &Rigidbody::drag)
        .field("angularDrag", &Rigidbody::angularDrag)
        .field("freezeRotation", &Rigidbody::freezeRotation)
        .field("velocity", &Rigidbody::velocity)
        .field("angularVelocity", &Rigidbody::angularVelocity);
}

void Rigidbody::onEnable() { world().system<PhysicsWorld>().addBody(*this); }
// Unlike enabling, this looks the system up by pointer, so a world that has no physics system is
// passed over.
void Rigidbody::onDisable() {
    if (auto* p = world().findSystem<PhysicsWorld>()) p->removeBody(*this);
}

void Collider::onEnable() { world().system<PhysicsWorld>().addCollider(*this); }
void Collider::onDisable() {
    if (auto* p = world().findSystem<PhysicsWorld>()) p->removeCollider(*this);
}

// Climbs from the collider's own object towards the root and stops at the first body, so with
// bodies on both a parent and a grandparent the parent's wins. Nothing is cached: a call after
// reparenting follows the new chain.
Rigidbody* Collider::attachedRigidbody() const {
    for (const GameObject* o = &gameObject(); o; o = o->transform().parentObject())
        if (auto* rb = o->getComponent<Rigidbody>()) return rb;
    return nullptr;
}

// Without a physics system the && stops before `p` is used and both corners stay unwritten, so
// check the result before reading them.
bool Collider::worldBounds(Vec3& min, Vec3& max) const {
    auto* p = world().findSystem<PhysicsWorld>();
    return p && p->colliderBounds(*this, min, max);
}

// `isTrigger` and `center` come from Collider, which has no table of its own; a field added there
// must be listed in each shape's table.
void BoxCollider::describe(TypeBuilder<BoxCollider>& t) {
    t.name("BoxCollider")
        .field("isTrigger", &BoxCollider::isTrigger)
        .field("center", &BoxCollider::center)
        .field("size", &BoxCollider::size);
}

void SphereCollider::describe(TypeBuilder<SphereCollider>& t) {
    t.name("SphereCollider")
        .field("isTrigger", &SphereCollider::isTrigger)
        .field("center", &SphereCollider::center)
        .field("radius", &SphereCollider::radius);
}

void CapsuleCollider::describe(TypeBuilder<CapsuleCollider>& t) {
    t.name("CapsuleCollider")
        .field("isTrigger", &CapsuleCollider::isTrigger)
        .field("center", &CapsuleCollider::center)
        .field("radius", &CapsuleCollider::radius)
        .field("height", &CapsuleCollider::height)
        .field("direction", &CapsuleCollider::direction);
}

// Collider itself is left out because its pure virtual `shapeType()` makes it abstract.
void registerPhysicsTypes() {
    auto& r = TypeRegistry::instance();
    r.add<Rigidbody>();
    r.add<BoxCollider>();
    r.add<SphereCollider>();
    r.add<CapsuleCollider>();
    r.add<WheelCollider>();
}

}  // namespace convoy
