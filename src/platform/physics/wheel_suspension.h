#pragma once
// Wheels that carry their rigid body: each wheel casts a ray along its mount's down axis and,
// when it finds ground within the spring's reach, pushes the body up at the mount with a
// spring-damper and holds the contact from sliding, as far as the spring's load allows.
//
// The spring is set as a frequency and a damping ratio of the share of the body's weight the
// wheel carries (its sprung mass), so the same settings suit a light or a heavy body and stay
// stable at the fixed physics step. At the rest position the spring carries exactly that share:
// a body left alone comes to rest there, level on flat ground and tilted with a slope.
//
// Compression speed is the mount's travel along the spring from one step to the next, so a pose
// written by game code (a car turned or tipped directly) is resisted like any other motion of the
// body, while a step in the ground meets the spring alone.
#include <cstdint>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/world.h"
#include "platform/math/math.h"

namespace convoy {

class PhysicsWorld;
class Rigidbody;
class Collider;
struct RaycastHit;

class WheelCollider : public Component {
public:
    Vec3 center{};  // the mount, in the object's local space
    float radius = 0.5f;
    float suspensionDistance = 0.3f;  // travel of the spring, from fully extended to fully compressed
    float mass = 20.0f;
    // Vehicle sub-stepping: below speedThreshold (units per second) the wheel is simulated in
    // stepsBelowThreshold sub-steps, above it in stepsAboveThreshold. Stored and reported.
    float speedThreshold = 5.0f;
    int32_t stepsBelowThreshold = 12;
    int32_t stepsAboveThreshold = 15;
    // Spring of the sprung mass, in oscillations per second (capped to what the fixed step can
    // follow), and its damping (1 = critical).
    float suspensionFrequency = 4.0f;
    float suspensionDampingRatio = 0.7f;
    // Rest position along the travel: 1 fully extended, 0 fully compressed.
    float suspensionTargetPosition = 0.5f;
    // Grip of the contact along and across the wheel, as a share of the spring's load.
    float forwardFriction = 0.3f;
    float sidewaysFriction = 1.0f;

    static void describe(TypeBuilder<WheelCollider>& t);

    void onEnable() override;
    void onDisable() override;

    void configureVehicleSubsteps(float threshold, int32_t stepsBelow, int32_t stepsAbove);
    // The wheel's centre and rotation in world space.
    void getWorldPose(Vec3& position, Quat& rotation);
    // Whether the last pose query found ground within the suspension's reach.
    bool isGrounded() const noexcept { return grounded_; }

    // As of the last physics step: whether the spring touched ground, its compression (0 fully
    // extended .. 1 fully compressed, beyond 1 past the bump stop) and the force it applied.
    bool suspensionGrounded() const noexcept { return springGrounded_; }
    float suspensionCompression() const noexcept { return springCompression_; }
    float suspensionForce() const noexcept { return springForce_; }

private:
    friend class WheelSuspension;
    bool grounded_ = false;
    bool hasLast_ = false;
    Vec3 lastMount_{};
    float spinDegrees_ = 0.0f;

    // Suspension state between physics steps.
    bool springGrounded_ = false;
    bool springHasLast_ = false;
    Vec3 springLastMount_{};
    float springCompression_ = 0.0f;
    float springForce_ = 0.0f;
    int32_t registered_ = -1;     // index in the world's wheel list
    float traceMaxPitch_ = 0.0f;  // largest tilts of the body since its last attitude sample
    float traceMaxRoll_ = 0.0f;
};

// The wheels of one physics world; the world applies their forces once per step, after game
// code has written its poses and before the bodies move.
class WheelSuspension {
public:
    WheelSuspension();
    ~WheelSuspension();
    WheelSuspension(const WheelSuspension&) = delete;
    WheelSuspension& operator=(const WheelSuspension&) = delete;

    void add(WheelCollider& wheel);
    void remove(WheelCollider& wheel);
    int count() const noexcept { return int(wheels_.size()); }

    // Casts every wheel's ray and applies its spring, damper and grip to its body.
    void applyForces(PhysicsWorld& physics, float step);

    // While tracing, every this many steps each body on wheels writes a "wheels.attitude" line:
    // its pitch and roll now (signed degrees, positive pitch nose down) and the largest of each
    // seen at any step since the last line, its position and how many wheels touch ground.
    static constexpr int kAttitudeSampleSteps = 50;

private:
    struct Group {
        Rigidbody* body = nullptr;
        int first = 0;  // into members_
        int count = 0;
    };
    std::vector<WheelCollider*> wheels_;  // in the order they were enabled
    // Per step, scratch kept between steps so a steady step allocates nothing.
    std::vector<Group> groups_;
    std::vector<int32_t> members_;
    std::vector<Rigidbody*> owners_;
    std::vector<float> sprung_;
    uint64_t steps_ = 0;

    void sampleAttitude(const Group& group, bool write);
    void groupByBody();
    void shareMass(const Group& g);
    void applyWheel(PhysicsWorld& physics, Rigidbody& rb, size_t wheel, float step);
    static float springForce(const WheelCollider& w, float m, float length, float travel, Vec3 mount, Vec3 up,
                             const RaycastHit& hit, Vec3 gravity, float step);
    static Vec3 gripForce(const WheelCollider& w, float m, float load, const Rigidbody& rb, Quat mountRot,
                          const RaycastHit& hit, float step);
};

}  // namespace convoy
