/*
 * Runs routines, which are coroutines owned by a component, and named delayed calls through
 * World::frame, and checks when they resume, stop and are torn down. The coroutines below write
 * entries such as "R.step1" to a shared event list, which the tests filter by text. A routine runs
 * to its first wait inside startRoutine; later steps run within a frame, after the frame hooks and
 * before the late ones. Since frame lengths are passed in by hand, the tests count frames instead
 * of measuring real time.
 */
#include <gtest/gtest.h>

#include "core_fixtures.h"
#include "platform/core/world.h"

using namespace convoy;
using coretest::events;
using coretest::eventsWith;
using coretest::hooked;
using coretest::Hooked;

namespace {
using Routines = coretest::CoreTest;

// Counts how many routine frames have been torn down (locals destroyed).
struct Guard {
    // Not owned: the int must outlive the routine's frame, because the destructor writes through
    // this pointer.
    int* counter;
    ~Guard() { ++*counter; }
};

// The name is taken by value so that it is kept in the coroutine's frame; a reference to the
// caller's temporary would dangle after the first wait. The last step and the end are logged in
// the same resume, with no wait between them.
Routine steps(std::string name, float seconds, int count) {
    events().push_back(name + ".begin");
    for (int i = 0; i < count; ++i) {
        co_await wait(seconds);
        events().push_back(name + ".step" + std::to_string(i + 1));
    }
    events().push_back(name + ".end");
}

Routine guarded(std::string name, int* torn) {
    // Built before the first wait, so it is destroyed both when the routine finishes and when it
    // is torn down while suspended.
    Guard g{torn};
    events().push_back(name + ".begin");
    co_await wait(1.0f);
    events().push_back(name + ".after");
}

Routine stopsAll(Component& self) {
    events().push_back("all.begin");
    co_await wait(0.1f);
    // The running routine is among those stopped, but its code carries on until it next suspends.
    // It is not resumed after that, so "all.after" is not reached.
    self.stopAllRoutines();
    events().push_back("all.stopping");  // runs to the next wait
    co_await wait(0.1f);
    events().push_back("all.after");
}

Routine throws() {
    // Even a zero wait suspends, so the exception is thrown during a later frame and not inside
    // startRoutine.
    co_await wait(0.0f);
    throw std::runtime_error("routine failed");
}

struct ClockCase {
    float timeScale;
    int framesToResume;  // frames of 0.1 s until a one-second wait ends; 0: never within 50
};
class RoutineClock : public ::testing::TestWithParam<ClockCase> {};
}  // namespace

TEST_F(Routines, StartingARoutineRunsItAtOnceToItsFirstWait) {
    World w;
    Hooked& h = hooked(w, "H");
    h.startRoutine(steps("R", 0.5f, 2));
    EXPECT_EQ(eventsWith("R."), (std::vector<std::string>{"R.begin"}));
    // Five frames of 0.1 s add up to the 0.5 s wait, so the first step falls in the fifth frame.
    for (int i = 0; i < 5; ++i) w.frame(0.1f);
    EXPECT_EQ(eventsWith("R."), (std::vector<std::string>{"R.begin", "R.step1"}));
    for (int i = 0; i < 5; ++i) w.frame(0.1f);
    EXPECT_EQ(eventsWith("R."), (std::vector<std::string>{"R.begin", "R.step1", "R.step2", "R.end"}));
}

TEST_P(RoutineClock, WaitsAreInScaledTime) {
    const ClockCase c = GetParam();
    // This suite is not built on CoreTest, so it empties the shared event list itself; entries
    // from an earlier case would otherwise end the loop too soon.
    coretest::events().clear();
    World w;
    Hooked& h = hooked(w, "H");
    w.setTimeScale(c.timeScale);
    h.startRoutine(steps("R", 1.0f, 1));
    int resumedAt = 0;
    // Stops at the first resume. At half speed a frame counts for 0.05 s, so the one-second wait
    // takes 20 frames; at scale 0 the clock stands still and resumedAt stays 0.
    for (int i = 1; i <= 50 && !resumedAt; ++i) {
        w.frame(0.1f);
        if (!eventsWith("R.step1").empty()) resumedAt = i;
    }
    EXPECT_EQ(resumedAt, c.framesToResume);
}

INSTANTIATE_TEST_SUITE_P(Scale, RoutineClock,
                         ::testing::Values(ClockCase{1.0f, 10}, ClockCase{0.5f, 20}, ClockCase{2.0f, 5},
                                           ClockCase{0.0f, 0}));

TEST_F(Routines, AWaitNeverEndsInTheFrameThatStartedIt) {
    World w;
    Hooked& h = hooked(w, "H");
    // Started from a frame hook, the zero wait is already due when routines are resumed later in
    // that same frame. It must still hold until the next one, and the second zero wait likewise,
    // which gives one step per frame. Otherwise a loop of zero waits could run endlessly within a
    // frame.
    h.atFrame = [](Hooked& self) {
        if (self.world().frameCount() == 1) self.startRoutine(steps("R", 0.0f, 2));
    };
    w.frame(0.02f);
    EXPECT_EQ(eventsWith("R."), (std::vector<std::string>{"R.begin"}));
    w.frame(0.02f);
    EXPECT_EQ(eventsWith("R."), (std::vector<std::string>{"R.begin", "R.step1"}));
    w.frame(0.02f);
    EXPECT_EQ(eventsWith("R."), (std::vector<std::string>{"R.begin", "R.step1", "R.step2", "R.end"}));
}

TEST_F(Routines, DueRoutinesAndDelayedCallsRunInTheOrderTheyWereScheduled) {
    World w;
    Hooked& a = hooked(w, "A");
    Hooked& b = hooked(w, "B");
    b.invoke("Mark", 0.3f);
    a.startRoutine(steps("R", 0.25f, 1));
    a.invoke("Mark", 0.1f);
    b.startRoutine(steps("S", 0.2f, 1));
    a.invoke("Other", 0.3f);
    // Drops the creation and begin entries, so only what the one long frame produces is compared.
    events().clear();
    w.frame(0.3f);  // everything comes due in this one frame
    std::vector<std::string> timed;
    for (const auto& e : events())
        if (e.find("Mark") != std::string::npos || e.find("Other") != std::string::npos ||
            e.find("step") != std::string::npos)
            timed.push_back(e);
    // The order follows the calls that scheduled the work, not the due times: B.Mark, due at 0.3
    // s, comes before A.Mark, due at 0.1 s. Routines and delayed calls share this one order.
    EXPECT_EQ(timed, (std::vector<std::string>{"B.Mark", "R.step1", "A.Mark", "S.step1", "A.Other"}));
    // ...between the frame and the after-frame ticks.
    const auto& all = events();
    // An absent entry gives the size of the list and so compares as later than those present.
    const auto at = [&](const std::string& e) { return std::find(all.begin(), all.end(), e) - all.begin(); };
    EXPECT_LT(at("B.frame"), at("B.Mark"));
    EXPECT_LT(at("A.Other"), at("A.late"));
}

TEST_F(Routines, ARoutineEndsWithItsObject) {
    World w;
    Hooked& h = hooked(w, "H");
    int torn = 0;
    h.startRoutine(guarded("R", &torn));
    w.frame(0.1f);
    w.destroy(h.gameObject());
    w.frame(0.1f);
    EXPECT_EQ(torn, 1);  // the routine's frame is gone with its object
    // Two more seconds, well past the one-second wait, show that nothing is left to resume.
    for (int i = 0; i < 20; ++i) w.frame(0.1f);
    EXPECT_TRUE(eventsWith("R.after").empty());
}

TEST_F(Routines, DeactivationDoesNotStopRoutinesOrDelayedCalls) {
    World w;
    Hooked& h = hooked(w, "H");
    h.startRoutine(steps("R", 0.1f, 1));
    h.invoke("Mark", 0.1f);
    h.gameObject().setActive(false);
    w.frame(0.1f);
    EXPECT_EQ(eventsWith("R.step1").size(), 1u);
    EXPECT_EQ(eventsWith("H.Mark").size(), 1u);
}

TEST_F(Routines, StopRoutineAndStopAllRoutinesFromOutside) {
    World w;
    Hooked& h = hooked(w, "H");
    int torn = 0;
    RoutineHandle r = h.startRoutine(steps("R", 0.1f, 3));
    h.startRoutine(guarded("G", &torn));
    h.startRoutine(steps("S", 0.1f, 3));
    EXPECT_TRUE(r);
    w.frame(0.1f);
    h.stopRoutine(r);
    w.frame(0.1f);
    EXPECT_EQ(eventsWith("R."), (std::vector<std::string>{"R.begin", "R.step1"}));
    // S has logged its begin and two steps, so stopping R by handle left its neighbour running.
    EXPECT_EQ(eventsWith("S.").size(), 3u);
    h.stopAllRoutines();
    // Checked without a frame in between: stopAllRoutines destroys the suspended frames at once.
    EXPECT_EQ(torn, 1);
    for (int i = 0; i < 20; ++i) w.frame(0.1f);
    EXPECT_EQ(eventsWith("S.").size(), 3u);
    EXPECT_TRUE(eventsWith("G.after").empty());
    h.stopRoutine(r);  // stopping a finished routine is harmless
    h.stopRoutine({});
}

TEST_F(Routines, ARoutineCanStopAllOfItsComponentsRoutinesIncludingItself) {
    World w;
    Hooked& h = hooked(w, "H");
    h.startRoutine(stopsAll(h));
    h.startRoutine(steps("T", 0.15f, 2));
    for (int i = 0; i < 10; ++i) w.frame(0.1f);
    EXPECT_EQ(eventsWith("all."), (std::vector<std::string>{"all.begin", "all.stopping"}));
    // stopAllRoutines at 0.1 s also ended T before its first step.
    EXPECT_EQ(eventsWith("T."), (std::vector<std::string>{"T.begin"}));
}

TEST_F(Routines, ARoutineStoppingItselfByHandleNeverResumes) {
    World w;
    Hooked& h = hooked(w, "H");
    RoutineHandle handle{};
    h.atFrame = [&](Hooked& self) {
        if (self.world().frameCount() == 1) {
            // Start, remember the handle, then let the routine stop itself on its next step.
            handle = self.startRoutine([](Component& c, RoutineHandle* hd) -> Routine {
                // The handle is assigned only when startRoutine returns, which happens once this
                // wait suspends the routine. That is why it is passed as a pointer and read after
                // the wait. The component and the pointer are parameters and not captures, because
                // the lambda is a temporary that is gone by the time the routine resumes.
                co_await wait(0.05f);
                events().push_back("me.stopping");
                c.stopRoutine(*hd);
                co_await wait(0.05f);
                events().push_back("me.after");
            }(self, &handle));
        }
    };
    for (int i = 0; i < 10; ++i) w.frame(0.1f);
    EXPECT_EQ(eventsWith("me."), (std::vector<std::string>{"me.stopping"}));
}

TEST_F(Routines, ExceptionInARoutineIsLoggedAndEndsIt) {
    World w;
    Hooked& h = hooked(w, "H");
    h.startRoutine(throws());
    // The capture starts after startRoutine and still sees the message, since the throw happens in
    // the frame that follows.
    log::startCapture();
    w.frame(0.1f);
    w.frame(0.1f);
    const std::string out = log::stopCapture();
    EXPECT_NE(out.find("routine failed"), std::string::npos) << out;
    // Both frames ticked the component, so the exception did not escape from the world's frame.
    EXPECT_EQ(eventsWith("H.frame").size(), 2u);
}

TEST_F(Routines, InvokeRunsARegisteredMethodOnceAfterScaledSeconds) {
    World w;
    Hooked& h = hooked(w, "H");
    // With frames of 0.1 s the call is due between the second and third, so it runs in the third.
    h.invoke("Mark", 0.25f);
    EXPECT_TRUE(h.isInvoking("Mark"));
    // An empty name asks whether any call is pending.
    EXPECT_TRUE(h.isInvoking(""));
    EXPECT_FALSE(h.isInvoking("Other"));
    w.frame(0.1f);
    w.frame(0.1f);
    EXPECT_TRUE(eventsWith("Mark").empty());
    w.frame(0.1f);
    EXPECT_EQ(eventsWith("Mark").size(), 1u);
    EXPECT_FALSE(h.isInvoking("Mark"));
    for (int i = 0; i < 10; ++i) w.frame(0.1f);
    EXPECT_EQ(eventsWith("Mark").size(), 1u);
}

TEST_F(Routines, CancelInvokeDropsOnlyThatMethodOrAllWhenUnnamed) {
    World w;
    Hooked& h = hooked(w, "H");
    h.invoke("Mark", 0.1f);
    h.invoke("Other", 0.1f);
    h.cancelInvoke("Mark");
    w.frame(0.1f);
    EXPECT_TRUE(eventsWith("Mark").empty());
    EXPECT_EQ(eventsWith("Other").size(), 1u);
    h.invoke("Mark", 0.1f);
    h.invoke("Other", 0.1f);
    // An empty name cancels everything pending. The one "Other" entry counted below is left from
    // the earlier frame.
    h.cancelInvoke("");
    w.frame(0.1f);
    EXPECT_TRUE(eventsWith("Mark").empty());
    EXPECT_EQ(eventsWith("Other").size(), 1u);
}

TEST_F(Routines, DelayedCallsDieWithTheirObject) {
    World w;
    Hooked& h = hooked(w, "H");
    h.invoke("Mark", 0.2f);
    w.destroy(h.gameObject());
    for (int i = 0; i < 5; ++i) w.frame(0.1f);
    EXPECT_TRUE(eventsWith("Mark").empty());
}

TEST_F(Routines, InvokingAnUnknownMethodLogsAndSchedulesNothing) {
    World w;
    Hooked& h = hooked(w, "H");
    log::startCapture();
    h.invoke("NoSuchMethod", 0.1f);
    const std::string out = log::stopCapture();
    EXPECT_NE(out.find("NoSuchMethod"), std::string::npos) << out;
    EXPECT_FALSE(h.isInvoking(""));
    w.frame(0.2f);
}

TEST_F(Routines, WaitsOfAnObjectThatSurvivesASceneLoadKeepTheirLength) {
    World w;
    w.registerScene("Long", [](World& w) { w.create("Filler"); });
    w.registerScene("Next", [](World& w) { w.create("Filler"); });
    ASSERT_TRUE(w.loadScene("Long"));
    Hooked& h = hooked(w, "H");
    // Without this the load would destroy the object, and its routine and delayed call with it.
    w.keepAcrossLoads(h.gameObject());
    for (int i = 0; i < 50; ++i) w.frame(0.1f);  // the scene clock reaches 5 s
    h.startRoutine(steps("R", 1.0f, 1));
    h.invoke("Mark", 1.0f);
    ASSERT_TRUE(w.loadScene("Next"));  // the scene clock restarts at 0
    int frames = 0;
    while (eventsWith("R.step1").empty() && frames < 100) {
        w.frame(0.1f);
        ++frames;
    }
    // The wait began at 5 s and would be due at 6 s. If that time were kept unchanged while the
    // clock went back to 0, it would take about 60 frames instead of 10.
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(eventsWith("H.Mark").size(), 1u);
}
