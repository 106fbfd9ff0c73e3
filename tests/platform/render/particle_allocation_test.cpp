// Particle systems keep only as much room as their settings need, and steady emission must
// still never touch the heap. This file replaces the global operator new for the whole test
// binary with a counting one (counting only while armed).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include "platform/core/world.h"
#include "platform/render/effects.h"
#include "support/counting_allocator.h"

namespace {
using namespace convoy;

long allocationsDuring(const std::function<void()>& fn) { return counting_allocator::during(fn); }

struct Settings {
    bool playOnAwake;
    float rate;
    int32_t burst;
    float startLifetime;
    int32_t maxParticles;
};

}  // namespace

TEST(ParticleAllocation, SteadyEmissionAllocatesNothingFromTheFirstFrame) {
    World w;
    // Fields as scene data sets them (before the object wakes), and one system whose
    // settings grow after it was made, started by hand.
    const Settings table[] = {
        {true, 6, 0, 1.0f, 256},    // a person's trail
        {true, 40, 60, 1.5f, 256},  // a fountain with a burst
        {true, 200, 0, 0.5f, 30},   // capped well below what the rate would keep
        {true, 50, 0, 0.0f, 256},   // lives of the shortest kind
    };
    std::vector<ParticleSystem*> systems;
    for (const Settings& s : table) {
        GameObject& o = w.create("Sparks");
        o.setActive(false);
        auto& p = o.addComponent<ParticleSystem>();
        p.playOnAwake = s.playOnAwake;
        p.rate = s.rate;
        p.burst = s.burst;
        p.startLifetime = s.startLifetime;
        p.maxParticles = s.maxParticles;
        o.setActive(true);
        systems.push_back(&p);
    }
    GameObject& later = w.create("Later");
    auto& grown = later.addComponent<ParticleSystem>();  // created with the defaults
    grown.playOnAwake = false;
    grown.rate = 120;
    grown.startLifetime = 2.0f;
    grown.burst = 30;
    grown.play();
    systems.push_back(&grown);
    w.frame(0.02f);  // registration with the renderer

    const long n = allocationsDuring([&] {
        for (int i = 0; i < 150; ++i) w.frame(0.02f);
        for (int i = 0; i < 60; ++i) w.frame(1.0f / 60.0f);
        for (int i = 0; i < 20; ++i) w.frame(0.07f);
        for (int i = 0; i < 5; ++i) w.frame(1.0f / 3.0f);  // the longest frame there is
        for (int i = 0; i < 60; ++i) w.frame(0.02f);
    });
    EXPECT_EQ(n, 0);
    // They were emitting all along, up to what they keep alive.
    EXPECT_GE(systems[0]->particleCount(), 4);
    EXPECT_GE(systems[1]->particleCount(), 40);
    EXPECT_GE(systems[2]->particleCount(), 20);
    EXPECT_LE(systems[2]->particleCount(), 30);
    EXPECT_LE(systems[3]->particleCount(), 2);
    EXPECT_GE(grown.particleCount(), 150);
}
