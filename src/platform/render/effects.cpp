// Particles and trails (effects.h): emission, motion and ageing on the CPU each frame, each
// system with a random source of its own seeded from its object's name (effects never disturb
// the game's sequence, and headless and windowed runs give the same particles). A playing
// system owes its particles the frames' steps until it emits or they are read, and then takes
// them one by one, so the numbers are those of stepping every frame. Needs the renderer to list
// them. Data: each system's particles and each trail's points in their own arrays, reused.
#include "platform/render/effects.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <functional>
#include <string>

#include "platform/core/world.h"
#include "platform/render/render_system.h"

namespace convoy {

// --- ParticleSystem -------------------------------------------------------------------------

void ParticleSystem::describe(TypeBuilder<ParticleSystem>& t) {
    t.name("ParticleSystem")
        .field("playOnAwake", &ParticleSystem::playOnAwake)
        .field("looping", &ParticleSystem::looping)
        .field("duration", &ParticleSystem::duration)
        .field("rate", &ParticleSystem::rate)
        .field("burst", &ParticleSystem::burst)
        .field("startLifetime", &ParticleSystem::startLifetime)
        .field("startSpeed", &ParticleSystem::startSpeed)
        .field("startSize", &ParticleSystem::startSize)
        .field("startColor", &ParticleSystem::startColor)
        .field("endColor", &ParticleSystem::endColor)
        .field("endSizeScale", &ParticleSystem::endSizeScale)
        .field("gravity", &ParticleSystem::gravity)
        .field("spread", &ParticleSystem::spread)
        .field("maxParticles", &ParticleSystem::maxParticles)
        .method("Play", &ParticleSystem::play)
        .method("Stop", &ParticleSystem::stop);
}

void ParticleSystem::onCreate() {
    if (maxParticles < 0) maxParticles = 0;
    particles_.reserve(expectedAlive());
    // Own random source: effects never disturb the game's sequence. Seeded from the
    // object's name so the same scene gives the same sparks.
    random_.reseed(std::hash<std::string>{}(gameObject().name()) ^ 0x9e3779b97f4a7c15ull);
    if (playOnAwake) play();
}

void ParticleSystem::onEnable() { world().system<RenderSystem>().add(*this); }

size_t ParticleSystem::expectedAlive() const {
    // A burst plus what the rate emits over a longest life and a longest frame. Room for
    // that much (not maxParticles each: a level has hundreds of small trails) lets steady
    // emission run without allocating and keeps each system's particles close together.
    const float cap = static_cast<float>(std::max(maxParticles, 0));
    const float life = std::max(startLifetime, 0.01f) + World::kMaxFrameSeconds;
    float n = static_cast<float>(std::max(burst, 0)) + std::ceil(rate * life) + 2.0f;
    if (!(n < cap)) n = cap;  // also a rate that is not a number
    return n > 0.0f ? static_cast<size_t>(n) : 0;
}

void ParticleSystem::play() {
    particles_.reserve(expectedAlive());  // settings may have grown since creation
    if (!playing_) {
        playing_ = true;
        ++playChanges_;
        playTime_ = 0;
        emitCarry_ = 0;
        if (burst > 0) emit(burst);
        wake();
    }
}

void ParticleSystem::wake() {
    if (registered_ && !busyListed_) world().system<RenderSystem>().wake(*this);
}

void ParticleSystem::stop() {
    if (!playing_) return;
    playing_ = false;
    ++playChanges_;
}

void ParticleSystem::emit(int32_t count) { emit(count, startSize, startColor); }

void ParticleSystem::emit(int32_t count, float size, Color color) {
    settle();  // the steps pending are those of the particles already there
    for (int32_t i = 0; i < count; ++i) spawnOne(size, color);
    if (count > 0) wake();
}

void ParticleSystem::spawnOne(float size, Color color) {
    settle();
    if (particles_.size() >= static_cast<size_t>(maxParticles)) return;
    const Transform& t = transform();
    Vec3 dir = t.up();
    if (spread > 0.0f) {
        Vec3 r{random_.range(-1.0f, 1.0f), random_.range(-1.0f, 1.0f), random_.range(-1.0f, 1.0f)};
        dir = (dir + r * (spread * 1.5f)).normalized();
        if (dir.sqrLength() < 0.5f) dir = t.up();
    }
    const float speed = startSpeed * random_.range(0.7f, 1.0f);
    Particle p;
    p.position = t.position();
    p.velocity = dir * speed;
    p.age = 0;
    p.lifetime = startLifetime > 0.01f ? startLifetime * random_.range(0.8f, 1.0f) : 0.01f;
    p.size = size;
    p.color = color;
    particles_.push_back(p);
}

void ParticleSystem::settlePending() const noexcept {
    const uint32_t steps = pendingSteps_;
    pendingSteps_ = 0;
    const float dt = pendingDt_;
    const Vec3 g{0, pendingFall_, 0};
    // Each particle takes the frames' steps one after another, exactly as frame by frame; the
    // survivors keep their order.
    size_t keep = 0;
    for (size_t i = 0; i < particles_.size(); ++i) {
        Particle p = particles_[i];
        bool alive = true;
        for (uint32_t s = 0; s < steps; ++s) {
            p.age += dt;
            if (p.age >= p.lifetime) {
                alive = false;
                break;
            }
            p.velocity += g * dt;
            p.position += p.velocity * dt;
        }
        if (alive) particles_[keep++] = p;
    }
    particles_.resize(keep);
}

// Bit for bit (sameBits): a pending step is only taken later if it is exactly the step that came.

void ParticleSystem::simulate(float dt) {
    // Stopped with nothing alive: nothing to age and nothing to emit (most of a level's trails).
    if (dt <= 0.0f || (!playing_ && particles_.empty())) return;
    const float fall = -9.81f * gravity;
    if (pendingSteps_ != 0 && (!sameBits(pendingDt_, dt) || !sameBits(pendingFall_, fall))) settlePending();
    pendingDt_ = dt;
    pendingFall_ = fall;
    ++pendingSteps_;

    if (!playing_) {
        settlePending();
        return;
    }
    playTime_ += dt;
    float emitFor = dt;
    if (!looping && playTime_ > duration) {
        emitFor -= playTime_ - duration;
        if (emitFor < 0) emitFor = 0;
    }
    emitCarry_ += rate * emitFor;
    if (emitCarry_ >= 1.0f) {
        settlePending();  // the new ones do not take this frame's step
        while (emitCarry_ >= 1.0f) {
            emitCarry_ -= 1.0f;
            spawnOne(startSize, startColor);
        }
    }
    if (!looping && playTime_ >= duration) {
        settle();
        if (particles_.empty()) {
            playing_ = false;
            ++playChanges_;
        }
    }
}

// --- TrailRenderer --------------------------------------------------------------------------

void TrailRenderer::describe(TypeBuilder<TrailRenderer>& t) {
    t.name("TrailRenderer")
        .field("emitting", &TrailRenderer::emitting)
        .field("time", &TrailRenderer::time)
        .field("width", &TrailRenderer::width)
        .field("color", &TrailRenderer::color)
        .field("endColor", &TrailRenderer::endColor)
        .field("minVertexDistance", &TrailRenderer::minVertexDistance)
        .field("faceCamera", &TrailRenderer::faceCamera);
}

void TrailRenderer::onCreate() { points_.reserve(kMaxPoints); }

void TrailRenderer::onEnable() { world().system<RenderSystem>().add(*this); }

void TrailRenderer::simulate(float now) {
    size_t drop = 0;
    while (drop < points_.size() && now - points_[drop].time > time) ++drop;
    if (drop) points_.erase(points_.begin(), points_.begin() + static_cast<std::ptrdiff_t>(drop));
    if (!emitting) return;
    const Vec3 p = transform().position();
    if (!points_.empty() && distance(points_.back().position, p) < minVertexDistance) return;
    if (points_.size() >= kMaxPoints) points_.erase(points_.begin());
    points_.push_back({p, now});
}

}  // namespace convoy
