#pragma once
// Particles (round billboards with gravity, lifetime and colour over life) and trails
// (a ribbon along the object's recent positions). Both simulate the same way with or
// without a window, so runs compare equal; only drawing needs the GPU.
#include <vector>

#include "platform/core/object.h"
#include "platform/core/prefetch.h"
#include "platform/core/random.h"
#include "platform/math/math.h"

namespace convoy {

struct Particle {
    Vec3 position;
    Vec3 velocity;
    float age = 0;
    float lifetime = 1;
    float size = 1;
    Color color;
};

class ParticleSystem : public Component {
public:
    bool playOnAwake = true;
    bool looping = true;
    float duration = 1.0f;  // seconds of emission per cycle
    float rate = 10.0f;     // particles per second while playing
    int32_t burst = 0;      // particles emitted at once when play starts
    float startLifetime = 1.0f;
    float startSpeed = 3.0f;
    float startSize = 0.3f;
    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 0};  // colour at the end of a particle's life
    float endSizeScale = 1.0f;   // size at the end of life relative to the start
    float gravity = 1.0f;        // times 9.81 m/s² downwards
    float spread = 0.5f;         // 0: straight along the object's up axis, 1: any upper direction
    int32_t maxParticles = 256;

    static void describe(TypeBuilder<ParticleSystem>& t);
    void onCreate() override;
    void onEnable() override;

    void play();
    void stop();  // stops emitting; particles alive finish their lives
    bool isPlaying() const noexcept { return playing_; }
    // Moves whenever any particle system starts or stops playing: whoever set some systems
    // playing or stopped can tell, while it stays, that none of them was changed since.
    static uint64_t playChanges() noexcept { return playChanges_; }
    void emit(int32_t count);
    void emit(int32_t count, float size, Color color);
    void clear() {
        pendingSteps_ = 0;
        particles_.clear();
    }

    // Advances particles and emission by dt seconds (called by the renderer each frame).
    void simulate(float dt);
    const std::vector<Particle>& particles() const noexcept {
        settle();
        return particles_;
    }
    int particleCount() const noexcept {
        settle();
        return static_cast<int>(particles_.size());
    }
    // Fetches the particles when the next simulate(dt) will reach them (see pendingSteps_).
    void prefetchParticlesFor(float dt) const noexcept {
        if (!playing_ || emitCarry_ + rate * dt >= 1.0f || !looping)
            prefetchBytes(particles_.data(), particles_.size() * sizeof(Particle));
    }

    bool registered_ = false;
    bool busyListed_ = false;  // among the systems the renderer simulates

private:
    void spawnOne(float size, Color color);
    void wake();
    // How many particles the settings keep alive at once, at most maxParticles.
    size_t expectedAlive() const;
    // Applies the pending steps to the particles, in order, as each frame would have.
    void settle() const noexcept {
        if (pendingSteps_ != 0) settlePending();
    }
    void settlePending() const noexcept;

    // A playing system's particles are moved only when something is added to them or they are
    // looked at: until then the frames' steps are pending (pendingSteps_ of pendingDt_ seconds each
    // under a fall of pendingFall_), and a frame with other values settles them first. A big level's
    // hundreds of trails emit one particle every few frames, and a frame then touches the
    // systems alone, not their particles.
    mutable std::vector<Particle> particles_;
    mutable uint32_t pendingSteps_ = 0;
    float pendingDt_ = 0;
    float pendingFall_ = 0;
    bool playing_ = false;
    static inline uint64_t playChanges_ = 0;
    float playTime_ = 0;
    float emitCarry_ = 0;
    Random random_;
};

struct TrailPoint {
    Vec3 position;
    float time = 0;  // scaled seconds when recorded
};

class TrailRenderer : public Component {
public:
    bool emitting = true;
    float time = 1.0f;  // seconds a point lives
    float width = 0.3f;
    Color color{0.15f, 0.15f, 0.15f, 0.8f};
    Color endColor{0.15f, 0.15f, 0.15f, 0.0f};
    float minVertexDistance = 0.2f;
    bool faceCamera = false;  // false: the ribbon lies flat (tyre marks); true: turns to the camera

    static void describe(TypeBuilder<TrailRenderer>& t);
    void onCreate() override;
    void onEnable() override;

    // Records the object's position (when emitting) and drops points older than `time`.
    void simulate(float now);
    // Oldest first.
    const std::vector<TrailPoint>& points() const noexcept { return points_; }
    void clearPoints() { points_.clear(); }

    bool registered_ = false;

    static constexpr size_t kMaxPoints = 512;

private:
    std::vector<TrailPoint> points_;
};

}  // namespace convoy
