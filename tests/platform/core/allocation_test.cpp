// Steady frames of a static scene must not touch the heap. This file replaces the global
// operator new for the whole test binary with a counting one (counting only while armed).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/core/world.h"
#include "support/counting_allocator.h"

namespace {
using namespace convoy;

struct Busy : Component {
    float x = 0;
    int frames = 0;
    void onPhysicsTick() override { x += 1.0f; }
    void onFrame() override {
        ++frames;
        transform().setLocalPosition({x, 0, 0});
    }
    void onLateFrame() override { (void)transform().position(); }
};

// Keeps a routine and a delayed call going for ever, so timers are in steady use too.
struct Repeater : Component {
    int marks = 0, steps = 0;
    void onStart() override {
        startRoutine(Loop());
        invoke("Again", 0.03f);
    }
    Routine Loop() {
        for (;;) {
            ++steps;
            co_await nextFrame();
        }
    }
    void Again() {
        ++marks;
        invoke("Again", 0.03f);
    }
    static void describe(TypeBuilder<Repeater>& t) { t.name("Repeater").method("Again", &Repeater::Again); }
};

long allocationsDuring(const std::function<void()>& fn) { return counting_allocator::during(fn); }
}  // namespace

TEST(Allocation, CounterSeesAllocations) {
    // Through a volatile pointer, so no compiler may drop the pair (clang does otherwise).
    const long n = allocationsDuring([] {
        int* volatile p = new int(3);
        delete p;
    });
    EXPECT_EQ(n, 1);
}

TEST(Allocation, SteadyFramesOfAStaticSceneAllocateNothing) {
    World w;
    w.registerScene("Static", [](World& w) {
        for (int i = 0; i < 50; ++i) {
            GameObject& root = w.create("Root");
            root.addComponent<Busy>();
            GameObject& child = w.create("Child", &root);
            child.addComponent<Busy>();
            if (i % 7 == 0) child.setActive(false);
            if (i % 5 == 0) root.addComponent<Busy>().setEnabled(false);
        }
        w.create("Timers").addComponent<Repeater>();
    });
    ASSERT_TRUE(w.loadScene("Static"));
    for (int i = 0; i < 10; ++i) w.frame(0.02f);  // starts, tick lists, timer storage
    Repeater* rep = w.findObjectOfType<Repeater>();
    ASSERT_NE(rep, nullptr);
    const int stepsBefore = rep->steps, marksBefore = rep->marks;

    const long n = allocationsDuring([&] {
        for (int i = 0; i < 100; ++i) w.frame(0.02f);
        for (int i = 0; i < 50; ++i) w.frame(1.0f / 60.0f);
        for (int i = 0; i < 20; ++i) w.frame(0.07f);  // several physics ticks a frame
    });
    EXPECT_EQ(n, 0);
    // The scene really was ticking meanwhile.
    EXPECT_EQ(rep->steps - stepsBefore, 170);
    EXPECT_GT(rep->marks - marksBefore, 50);
}
