#pragma once
// Rigid bodies, colliders, contact events, ray casts and wheels, on Bullet.
//
// Scene authors put a `Rigidbody` and colliders on objects; a collider belongs to the
// nearest rigid body on its object or an ancestor, else it is static. Every physics step
// the world reads the transforms (a changed pose teleports the body and keeps its
// velocity), steps Bullet once, writes dynamic bodies' poses back, and compares this
// step's touching collider pairs with the last step's to send contact events.
//
// A body that has stayed still for two seconds sleeps: it is not simulated, and its touching
// pairs (and their "continue" events) carry on as they were. Writing its transform or
// velocity, changing its flags, an awake body touching it, or a static collider appearing,
// moving or going next to it wakes it.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/contact.h"
#include "platform/core/object.h"
#include "platform/core/world.h"
#include "platform/math/math.h"
#include "platform/physics/wheel_suspension.h"

namespace convoy {

class PhysicsWorld;
class Rigidbody;

// The layers a ray sees unless asked otherwise: all but "Ignore Raycast".
constexpr int32_t kIgnoreRaycastLayer = 2;
constexpr uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);

class Rigidbody : public Component {
public:
    bool isKinematic = false;
    bool useGravity = true;
    float mass = 1.0f;
    float drag = 0.0f;  // per second, as a scene author expects: v /= 1 + drag * dt each step
    float angularDrag = 0.05f;
    bool freezeRotation = false;
    Vec3 velocity{};         // world units per second; the step writes it back for dynamic bodies
    Vec3 angularVelocity{};  // radians per second, world axes

    static void describe(TypeBuilder<Rigidbody>& t);

    void onEnable() override;
    void onDisable() override;

private:
    friend class PhysicsWorld;
    int32_t physicsIndex_ = -1;
};

class Collider : public Component {
public:
    bool isTrigger = false;
    Vec3 center{};  // in the object's local space

    // The rigid body this collider belongs to (on its object or the nearest ancestor), or null.
    Rigidbody* attachedRigidbody() const;
    // World-space box around the collider as of the last physics sync; false when not in the world.
    bool worldBounds(Vec3& min, Vec3& max) const;

    void onEnable() override;
    void onDisable() override;

    enum class Shape : int32_t { Box, Sphere, Capsule };
    virtual Shape shapeType() const = 0;

protected:
    friend class PhysicsWorld;
    int32_t physicsIndex_ = -1;
};

class BoxCollider : public Collider {
public:
    Vec3 size{1, 1, 1};
    Shape shapeType() const override { return Shape::Box; }
    static void describe(TypeBuilder<BoxCollider>& t);
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    Shape shapeType() const override { return Shape::Sphere; }
    static void describe(TypeBuilder<SphereCollider>& t);
};

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;    // end to end, caps included
    int32_t direction = 1;  // the long axis: 0 x, 1 y, 2 z
    Shape shapeType() const override { return Shape::Capsule; }
    static void describe(TypeBuilder<CapsuleCollider>& t);
};

struct RaycastHit {
    Ref<GameObject> object;
    Ref<Component> collider;
    Ref<Component> rigidbody;  // the collider's rigid body, if it has one
    Vec3 point{};
    Vec3 normal{};
    float distance = 0.0f;
};

struct RaycastOptions {
    uint32_t layerMask = kDefaultRaycastLayers;
    bool hitTriggers = true;
    const Rigidbody* ignoreBody = nullptr;  // skip this body's colliders (a wheel's own car)
};

// The Bullet world behind one World. Get it with world.system<PhysicsWorld>().
class PhysicsWorld : public WorldSystem {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;

    void physicsStep(float step) override;
    void sceneUnloaded() override {}

    // Transforms to Bullet, as at the start of a step (ray casts otherwise see the poses of
    // the last step, like the rest of the simulation).
    void syncTransforms();

    // Nearest hit within maxDistance along direction (need not be unit length). A ray that
    // starts inside a collider does not hit that collider.
    bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit, const RaycastOptions& options = {});
    bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit, uint32_t layerMask) {
        RaycastOptions o;
        o.layerMask = layerMask;
        return raycast(origin, direction, maxDistance, hit, o);
    }

    bool colliderBounds(const Collider& c, Vec3& min, Vec3& max) const;
    Vec3 gravity() const noexcept { return gravity_; }
    void setGravity(Vec3 g);
    uint64_t stepCount() const noexcept { return steps_; }
    // Counts for tests and statistics.
    int colliderCount() const noexcept;
    int touchingPairCount() const noexcept;
    // The last step's touching pairs by kind: [triggers in the pair 0..2][kind of a][kind of b]
    // (kinds as BodyKind, a <= b), and the work behind them: Bullet's broadphase pairs and the
    // contact manifolds it kept for the solid pairs, the overlapping boxes measured for pairs
    // with a trigger.
    struct PairCensus {
        int touching[3][3][3] = {};
        int broadphasePairs = 0;
        int manifolds = 0;
        int manifoldsWithPoints = 0;
        int64_t boxPairsMet = 0;  // pairs of boxes the trigger sweep looked at (never two static)
        int triggerCandidates = 0;
        int triggersMeasured = 0;  // of those, the ones not carried over from the step before
    };
    PairCensus pairCensus() const;
    // Whether the body is at rest and asleep (not simulated until something wakes it).
    bool isSleeping(const Rigidbody& rb) const;

    // A force for the coming step, at a world point (dynamic bodies only; applied between the
    // transform sync and the step, as the wheels do).
    void addForceAtPosition(Rigidbody& rb, Vec3 force, Vec3 point);
    WheelSuspension& wheelSuspension() noexcept { return *wheels_; }

    // Whether a pair of these body kinds sends trigger events, solid events, or nothing.
    enum class BodyKind : uint8_t { Static, Kinematic, Dynamic };
    enum class PairEvents : uint8_t { None, Trigger, Solid };
    static PairEvents pairEvents(BodyKind a, bool triggerA, BodyKind b, bool triggerB) noexcept;

    // Registration, called by the components themselves.
    void addCollider(Collider& c);
    void removeCollider(Collider& c);
    void addBody(Rigidbody& rb);
    void removeBody(Rigidbody& rb);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<WheelSuspension> wheels_;
    Vec3 gravity_{0, -9.81f, 0};
    uint64_t steps_ = 0;

    friend class WheelCollider;
};

namespace physics {
// Ray cast in the current world (game code).
bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit,
             uint32_t layerMask = kDefaultRaycastLayers);
}  // namespace physics

// Registers every physics component type for data loading.
void registerPhysicsTypes();

}  // namespace convoy
