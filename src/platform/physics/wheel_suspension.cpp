// Wheel suspension (wheel_suspension.h). Needs the physics world for its ray casts and forces.
// How, once per step: the wheels are grouped by the body they carry, each body's mass is shared
// out among its wheels, and each wheel casts its ray and applies its spring, damper and grip at
// its mount. Data: the wheels in enabling order, per-step scratch arrays kept between steps.
#include "platform/physics/wheel_suspension.h"

#include <algorithm>
#include <cmath>

#include "platform/core/trace.h"
#include "platform/physics/physics.h"

namespace convoy {

namespace {

constexpr float kTwoPi = 6.2831853f;
// A mount that jumps this far in one step was placed, not driven: its last compression is stale.
constexpr float kTeleportDistance = 5.0f;
// Grip takes out this share of the contact's slip per step: all of it at every wheel at once
// would overshoot the body's turning.
constexpr float kGripShare = 0.5f;
// Past full compression a mount is lifted out over this many steps, at most this fast.
constexpr float kStopTicks = 5.0f;
constexpr float kStopSpeed = 2.0f;  // units per second

// Shares of the body's mass that the wheels carry: as even as possible while their weighted
// mounts balance about the centre of mass (the body's origin), in the body's ground plane.
void sprungMasses(const Vec3* local, int n, float mass, float* out) {
    const float even = mass / float(n);
    for (int i = 0; i < n; ++i) out[i] = even;
    if (n < 3) return;
    // Least-norm m with sum m = M, sum m x = 0, sum m z = 0: m = A^T (A A^T)^-1 b.
    double sx = 0, sz = 0, sxx = 0, sxz = 0, szz = 0;
    for (int i = 0; i < n; ++i) {
        sx += local[i].x;
        sz += local[i].z;
        sxx += double(local[i].x) * local[i].x;
        sxz += double(local[i].x) * local[i].z;
        szz += double(local[i].z) * local[i].z;
    }
    const double a[3][3] = {{double(n), sx, sz}, {sx, sxx, sxz}, {sz, sxz, szz}};
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    const double scale = std::max(1e-12, sxx * szz);
    if (std::fabs(det) < 1e-9 * scale * double(n)) return;  // mounts on one line: keep the even split
    // First column of the inverse times M (b = (M, 0, 0)).
    const double l0 = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det * mass;
    const double l1 = -(a[1][0] * a[2][2] - a[1][2] * a[2][0]) / det * mass;
    const double l2 = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det * mass;
    double total = 0;
    for (int i = 0; i < n; ++i) {
        out[i] = float(std::max(0.0, l0 + l1 * local[i].x + l2 * local[i].z));
        total += out[i];
    }
    if (total <= 0) {
        for (int i = 0; i < n; ++i) out[i] = even;
        return;
    }
    for (int i = 0; i < n; ++i) out[i] = float(out[i] * (mass / total));
}

Vec3 onPlane(Vec3 v, Vec3 n) { return v - n * dot(v, n); }

float signedDegrees(float a) { return a > 180.0f ? a - 360.0f : a; }

}  // namespace

// --- WheelCollider -------------------------------------------------------------------------------

void WheelCollider::describe(TypeBuilder<WheelCollider>& t) {
    t.name("WheelCollider")
        .field("center", &WheelCollider::center)
        .field("radius", &WheelCollider::radius)
        .field("suspensionDistance", &WheelCollider::suspensionDistance)
        .field("mass", &WheelCollider::mass)
        .field("speedThreshold", &WheelCollider::speedThreshold)
        .field("stepsBelowThreshold", &WheelCollider::stepsBelowThreshold)
        .field("stepsAboveThreshold", &WheelCollider::stepsAboveThreshold)
        .field("suspensionFrequency", &WheelCollider::suspensionFrequency)
        .field("suspensionDampingRatio", &WheelCollider::suspensionDampingRatio)
        .field("suspensionTargetPosition", &WheelCollider::suspensionTargetPosition)
        .field("forwardFriction", &WheelCollider::forwardFriction)
        .field("sidewaysFriction", &WheelCollider::sidewaysFriction);
}

void WheelCollider::onEnable() { world().system<PhysicsWorld>().wheelSuspension().add(*this); }

void WheelCollider::onDisable() {
    if (auto* p = world().findSystem<PhysicsWorld>()) p->wheelSuspension().remove(*this);
    springGrounded_ = false;
    springHasLast_ = false;
    springForce_ = 0.0f;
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

// --- WheelSuspension -----------------------------------------------------------------------------

WheelSuspension::WheelSuspension() {
    wheels_.reserve(64);
    groups_.reserve(16);
    members_.reserve(64);
    owners_.reserve(64);
    sprung_.reserve(64);
}

WheelSuspension::~WheelSuspension() {
    for (WheelCollider* w : wheels_) w->registered_ = -1;
}

void WheelSuspension::add(WheelCollider& wheel) {
    if (wheel.registered_ >= 0) return;
    wheel.registered_ = int32_t(wheels_.size());
    wheels_.push_back(&wheel);
}

void WheelSuspension::remove(WheelCollider& wheel) {
    const int32_t at = wheel.registered_;
    if (at < 0 || size_t(at) >= wheels_.size() || wheels_[size_t(at)] != &wheel) return;
    // Keep the enabling order (it is the order forces are summed in, so runs repeat exactly).
    wheels_.erase(wheels_.begin() + at);
    for (size_t i = size_t(at); i < wheels_.size(); ++i) wheels_[i]->registered_ = int32_t(i);
    wheel.registered_ = -1;
}

void WheelSuspension::applyForces(PhysicsWorld& physics, float step) {
    if (wheels_.empty() || !(step > 0)) return;
    // The wheels by the body they carry.
    groupByBody();
    // While tracing, each body's attitude as the step finds it.
    ++steps_;
    if (Trace::instance().enabled()) {
        const bool write = steps_ % kAttitudeSampleSteps == 0;
        for (const Group& g : groups_) sampleAttitude(g, write);
    }
    // Per awake body: the share of its mass each wheel carries, then each wheel's spring and grip.
    for (const Group& g : groups_) {
        // A body asleep on its springs is at rest: nothing to do until something wakes it.
        if (physics.isSleeping(*g.body)) continue;
        shareMass(g);
        for (int k = 0; k < g.count; ++k) applyWheel(physics, *g.body, size_t(members_[size_t(g.first + k)]), step);
    }
}

// Groups the wheels by the body they carry, bodies in the order of their first wheel. A wheel
// without an awake dynamic body carries nothing.
void WheelSuspension::groupByBody() {
    const size_t n = wheels_.size();
    owners_.resize(n);
    sprung_.resize(n);
    groups_.clear();
    members_.clear();
    for (size_t i = 0; i < n; ++i) {
        WheelCollider& w = *wheels_[i];
        Rigidbody* rb = w.getComponentInParent<Rigidbody>();
        if (rb && (rb->isKinematic || !rb->isActiveAndEnabled())) rb = nullptr;
        owners_[i] = rb;
        if (!rb) {
            w.springGrounded_ = false;
            w.springHasLast_ = false;
            w.springForce_ = 0.0f;
            continue;
        }
        bool known = false;
        for (const Group& g : groups_) known = known || g.body == rb;
        if (!known) groups_.push_back({rb, 0, 0});
    }
    for (Group& g : groups_) {
        g.first = int(members_.size());
        for (size_t i = 0; i < n; ++i)
            if (owners_[i] == g.body) members_.push_back(int32_t(i));
        g.count = int(members_.size()) - g.first;
    }
}

// The sprung mass of each of the group's wheels, from where their mounts sit on the body.
void WheelSuspension::shareMass(const Group& g) {
    constexpr int kMaxLocal = 32;
    Vec3 local[kMaxLocal];
    float share[kMaxLocal];
    const Rigidbody& rb = *g.body;
    const Transform& bt = rb.transform();
    const Vec3 origin = bt.position();
    const Quat toLocal = bt.rotation().inverse();
    const float mass = std::max(rb.mass, 1e-4f);
    const int count = std::min(g.count, kMaxLocal);
    for (int k = 0; k < count; ++k) {
        const WheelCollider& w = *wheels_[size_t(members_[size_t(g.first + k)])];
        local[k] = toLocal * (w.transform().transformPoint(w.center) - origin);
    }
    sprungMasses(local, count, mass, share);
    for (int k = 0; k < g.count; ++k) sprung_[size_t(members_[size_t(g.first + k)])] = k < count ? share[k] : 0.0f;
}

// One wheel: its ray down the spring, the spring and damper force at the mount, and grip.
void WheelSuspension::applyWheel(PhysicsWorld& physics, Rigidbody& rb, size_t i, float step) {
    WheelCollider& w = *wheels_[i];
    const Transform& t = w.transform();
    const Vec3 mount = t.transformPoint(w.center);
    const Quat mountRot = t.rotation();
    const Vec3 up = mountRot * Vec3::up();
    const float travel = std::max(0.0f, w.suspensionDistance);
    const float reach = travel + std::fabs(w.radius);
    if (w.springHasLast_ && (mount - w.springLastMount_).sqrLength() > kTeleportDistance * kTeleportDistance)
        w.springHasLast_ = false;

    RaycastOptions options;
    options.hitTriggers = false;
    options.ignoreBody = &rb;
    // The ray starts one reach above the mount, so a mount pushed below the surface still
    // finds it and the spring, at its stop, pushes the body back out.
    RaycastHit hit;
    if (!(reach > 0) || !physics.raycast(mount + up * reach, -up, 2.0f * reach, hit, options)) {
        // In the air the spring hangs fully extended; the mount's fall is still followed, so a
        // landing is damped.
        w.springGrounded_ = false;
        w.springCompression_ = 0.0f;
        w.springForce_ = 0.0f;
        w.springLastMount_ = mount;
        w.springHasLast_ = true;
        return;
    }

    const float length = 2.0f * reach - hit.distance;  // compression in world units
    const float force = springForce(w, sprung_[i], length, travel, mount, up, hit, physics.gravity(), step);
    physics.addForceAtPosition(rb, up * force, mount);
    const Vec3 grip = gripForce(w, sprung_[i], force, rb, mountRot, hit, step);
    if (grip.sqrLength() > 0) physics.addForceAtPosition(rb, grip, mount);

    w.springGrounded_ = true;
    w.springCompression_ = travel > 0 ? length / travel : 1.0f;
    w.springForce_ = force;
    w.springLastMount_ = mount;
    w.springHasLast_ = true;
}

// The spring and damper along the mount's up, for a sprung mass m compressed by length.
float WheelSuspension::springForce(const WheelCollider& w, float m, float length, float travel, Vec3 mount, Vec3 up,
                                   const RaycastHit& hit, Vec3 gravity, float step) {
    const float rest = (1.0f - clamp01(w.suspensionTargetPosition)) * travel;
    // Compression speed from the mount's own travel along the spring (against the ground
    // it stands on when that moves): a step in the ground meets the spring alone, not a
    // damper kick.
    float speed = 0.0f;
    if (w.springHasLast_) {
        speed = -dot(mount - w.springLastMount_, up) / step;
        if (const auto* ground = refCast<Rigidbody>(hit.rigidbody).get()) speed += dot(ground->velocity, up);
    }
    // The step can follow one radian per step; the damper may at most stop the motion it meets.
    const float omega = std::min(kTwoPi * std::max(0.0f, w.suspensionFrequency), 1.0f / step);
    const float stiffness = m * omega * omega;
    const float damping = std::min(2.0f * std::max(0.0f, w.suspensionDampingRatio) * m * omega, m / step);
    const float preload = m * std::max(0.0f, -dot(gravity, up));
    float force = std::max(0.0f, preload + stiffness * (std::min(length, travel) - rest) + damping * speed);
    // Past full compression the stop takes over: it stores nothing (a body squeezed into the
    // ground is not shot out of it) and lifts the mount out at a speed that grows with the
    // depth, up to a limit, as contacts do.
    if (length > travel) {
        const float outSpeed = std::min((length - travel) / (kStopTicks * step), kStopSpeed);
        force = std::max(force, preload + m * (outSpeed + speed) / step);
    }
    return force;
}

// Grip: the slip of the contact patch (where the wheel meets the ground, not the mount,
// which swings when the body pitches) in the ground's plane, taken out as far as the
// load allows.
Vec3 WheelSuspension::gripForce(const WheelCollider& w, float m, float load, const Rigidbody& rb, Quat mountRot,
                                const RaycastHit& hit, float step) {
    const Vec3 up = mountRot * Vec3::up();
    const Vec3 normal = hit.normal.sqrLength() > 0.5f ? hit.normal : up;
    const Vec3 origin = rb.transform().position();
    const Vec3 slip = onPlane(rb.velocity + cross(rb.angularVelocity, hit.point - origin), normal);
    Vec3 grip{};
    const Vec3 axes[2] = {onPlane(mountRot * Vec3::forward(), normal), onPlane(mountRot * Vec3::right(), normal)};
    const float frictions[2] = {w.forwardFriction, w.sidewaysFriction};
    for (int a = 0; a < 2; ++a) {
        const float len = axes[a].length();
        if (len < 1e-4f) continue;
        const Vec3 axis = axes[a] / len;
        const float limit = std::max(0.0f, frictions[a]) * load;
        grip -= axis * clamp(kGripShare * m * dot(slip, axis) / step, -limit, limit);
    }
    return grip;
}

// Measured as the step finds the body: after game code wrote its pose, before the springs act.
void WheelSuspension::sampleAttitude(const Group& group, bool write) {
    WheelCollider& first = *wheels_[size_t(members_[size_t(group.first)])];
    const Transform& t = group.body->transform();
    const Vec3 e = t.eulerAngles();
    const float pitch = signedDegrees(e.x), roll = signedDegrees(e.z);
    first.traceMaxPitch_ = std::max(first.traceMaxPitch_, std::fabs(pitch));
    first.traceMaxRoll_ = std::max(first.traceMaxRoll_, std::fabs(roll));
    if (!write) return;
    int grounded = 0;
    for (int k = 0; k < group.count; ++k)
        grounded += wheels_[size_t(members_[size_t(group.first + k)])]->springGrounded_;
    traceEvent("wheels.attitude")
        .field("object", group.body->gameObject().name())
        .field("pitch", pitch)
        .field("roll", roll)
        .field("maxPitch", first.traceMaxPitch_)
        .field("maxRoll", first.traceMaxRoll_)
        .field("position", t.position())
        .field("grounded", grounded);
    first.traceMaxPitch_ = 0.0f;
    first.traceMaxRoll_ = 0.0f;
}

}  // namespace convoy
