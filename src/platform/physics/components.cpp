#include "platform/physics/physics.h"

namespace convoy {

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
void Rigidbody::onDisable() {
    if (auto* p = world().findSystem<PhysicsWorld>()) p->removeBody(*this);
}

void Collider::onEnable() { world().system<PhysicsWorld>().addCollider(*this); }
void Collider::onDisable() {
    if (auto* p = world().findSystem<PhysicsWorld>()) p->removeCollider(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
    for (const GameObject* o = &gameObject(); o; o = o->transform().parentObject())
        if (auto* rb = o->getComponent<Rigidbody>()) return rb;
    return nullptr;
}

bool Collider::worldBounds(Vec3& min, Vec3& max) const {
    auto* p = world().findSystem<PhysicsWorld>();
    return p && p->colliderBounds(*this, min, max);
}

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

void WheelCollider::describe(TypeBuilder<WheelCollider>& t) {
    t.name("WheelCollider")
        .field("center", &WheelCollider::center)
        .field("radius", &WheelCollider::radius)
        .field("suspensionDistance", &WheelCollider::suspensionDistance)
        .field("mass", &WheelCollider::mass)
        .field("speedThreshold", &WheelCollider::speedThreshold)
        .field("stepsBelowThreshold", &WheelCollider::stepsBelowThreshold)
        .field("stepsAboveThreshold", &WheelCollider::stepsAboveThreshold);
}

void WheelCollider::configureVehicleSubsteps(float threshold, int32_t stepsBelow, int32_t stepsAbove) {
    speedThreshold = threshold;
    stepsBelowThreshold = stepsBelow;
    stepsAboveThreshold = stepsAbove;
}

void WheelCollider::getWorldPose(Vec3& position, Quat& rotation) {
    const Transform& t = transform();
    const Vec3 mount = t.transformPoint(center);
    const Quat mountRot = t.rotation();
    const Vec3 down = mountRot * Vec3::down();
    const float r = std::fabs(radius);
    const float travel = std::max(0.0f, suspensionDistance);
    position = mount + down * travel;
    grounded_ = false;
    if (auto* p = world().findSystem<PhysicsWorld>()) {
        RaycastOptions options;
        options.hitTriggers = false;
        options.ignoreBody = getComponentInParent<Rigidbody>();
        RaycastHit hit;
        if (p->raycast(mount, down, travel + r, hit, options)) {
            position = mount + down * std::max(0.0f, hit.distance - r);
            grounded_ = true;
        }
    }
    // Roll with the distance the mount moved along its forward axis since the last query.
    if (hasLast_ && r > 1e-6f) {
        spinDegrees_ += dot(mount - lastMount_, mountRot * Vec3::forward()) / r * (180.0f / 3.14159265f);
        spinDegrees_ = std::fmod(spinDegrees_, 360.0f);
        if (spinDegrees_ < 0) spinDegrees_ += 360.0f;
    }
    lastMount_ = mount;
    hasLast_ = true;
    rotation = mountRot * Quat::angleAxis(spinDegrees_, Vec3::right());
}

void registerPhysicsTypes() {
    auto& r = TypeRegistry::instance();
    r.add<Rigidbody>();
    r.add<BoxCollider>();
    r.add<SphereCollider>();
    r.add<CapsuleCollider>();
    r.add<WheelCollider>();
}

}  // namespace convoy
