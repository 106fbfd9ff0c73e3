#include <gtest/gtest.h>

#include <cmath>

#include "core_fixtures.h"
#include "platform/core/world.h"

using namespace convoy;
using coretest::events;
using coretest::eventsWith;
using coretest::hooked;
using coretest::Hooked;

namespace {
// Separate from the fixture's shared log, and not cleared by the fixture's SetUp, so a test that
// uses Logger has to clear it first.
std::vector<std::string> g_log;

// Writes its hooks to g_log. It reads the label at the moment a hook runs, so a hook that runs
// before the label is set logs an empty prefix.
struct Logger : Component {
    std::string label;
    void onCreate() override { g_log.push_back(label + ".create"); }
    void onEnable() override { g_log.push_back(label + ".enable"); }
    void onStart() override { g_log.push_back(label + ".start"); }
    void onPhysicsTick() override { g_log.push_back(label + ".physics"); }
    void onFrame() override { g_log.push_back(label + ".frame"); }
    void onLateFrame() override { g_log.push_back(label + ".late"); }
    void onDisable() override { g_log.push_back(label + ".disable"); }
    void onDestroy() override { g_log.push_back(label + ".destroy"); }
    static void describe(TypeBuilder<Logger>& t) { t.name("Logger").field("label", &Logger::label); }
};

// Counts ticks and checks the clock the engine exposes inside them.
struct TickCounter : Component {
    int physics = 0, frames = 0;
    // Both are sampled inside the physics hook, where the clock shows the fixed step and the
    // step's own time instead of the frame's values.
    std::vector<float> physicsDeltas, physicsTimes;
    void onPhysicsTick() override {
        ++physics;
        physicsDeltas.push_back(world().deltaTime());
        physicsTimes.push_back(world().time());
    }
    void onFrame() override { ++frames; }
};

using Lifecycle = coretest::CoreTest;
}  // namespace

TEST_F(Lifecycle, SmokeCreatesAllBeforeStartingAny) {
    g_log.clear();
    World w;
    w.registerScene("Fixture", [](World& w) {
        w.create("A").addComponent<Logger>().label = "A";
        w.create("B").addComponent<Logger>().label = "B";
    });
    ASSERT_TRUE(w.loadScene("Fixture"));
    w.frame(0.02f);
    std::vector<std::string> expected = {"A.create",  "A.enable",  "B.create", "B.enable", "A.start", "B.start",
                                         "A.physics", "B.physics", "A.frame",  "B.frame",  "A.late",  "B.late"};
    EXPECT_EQ(g_log, expected);
}

TEST_F(Lifecycle, EveryObjectOfALoadIsCreatedInSceneOrderBeforeAnyStarts) {
    World w;
    w.registerScene("Fixture", [](World& w) {
        Hooked& a = hooked(w, "A");
        hooked(w, "A1", &a.gameObject());
        hooked(w, "B");
    });
    ASSERT_TRUE(w.loadScene("Fixture"));
    // Nothing starts or ticks until the first frame.
    EXPECT_EQ(events(),
              (std::vector<std::string>{"A.create", "A.enable", "A1.create", "A1.enable", "B.create", "B.enable"}));
    events().clear();
    w.frame(0.01f);  // no physics tick in this frame
    EXPECT_EQ(events(), (std::vector<std::string>{"A.start", "A1.start", "B.start", "A.frame", "A1.frame", "B.frame",
                                                  "A.late", "A1.late", "B.late"}));
}

TEST_F(Lifecycle, CreationHooksSeeTheWholeSceneAlreadyInPlay) {
    World w;
    GameObject* seen = nullptr;
    bool laterActive = false;
    w.registerScene("Fixture", [&](World& w) {
        // The hook is assigned after the component was added, which is early enough during a load.
        // When it runs, Second must already be active and findable by tag, although it comes later
        // in scene order.
        hooked(w, "First").atCreate = [&](Hooked& h) {
            seen = h.world().findWithTag("Later");
            if (seen) laterActive = seen->activeInHierarchy();
        };
        w.create("Second").setTag("Later");
    });
    ASSERT_TRUE(w.loadScene("Fixture"));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->name(), "Second");
    EXPECT_TRUE(laterActive);
}

TEST_F(Lifecycle, InactiveObjectIsCreatedAtItsFirstActivationAndEnabledOnEveryOne) {
    World w;
    GameObject* parent = nullptr;
    w.registerScene("Fixture", [&](World& w) {
        Hooked& p = hooked(w, "P");
        hooked(w, "C", &p.gameObject());
        // Still inside the builder, so neither P nor C has been created yet. Both stay without
        // hooks through the load and the frame after it.
        p.gameObject().setActive(false);
        parent = &p.gameObject();
    });
    ASSERT_TRUE(w.loadScene("Fixture"));
    w.frame(0.02f);
    // The streamed front() is evaluated only when the check fails, which means the log has an
    // entry to read.
    EXPECT_TRUE(events().empty()) << events().front();

    parent->setActive(true);
    // Activation runs through the tree inside the call, completing create and enable for P before
    // C gets its own.
    EXPECT_EQ(events(), (std::vector<std::string>{"P.create", "P.enable", "C.create", "C.enable"}));
    events().clear();
    w.frame(0.02f);
    EXPECT_EQ(eventsWith(".start"), (std::vector<std::string>{"P.start", "C.start"}));
    EXPECT_EQ(events().front(), "P.start");  // before the first tick of any kind

    events().clear();
    parent->setActive(false);
    EXPECT_EQ(events(), (std::vector<std::string>{"P.disable", "C.disable"}));
    events().clear();
    w.frame(0.02f);
    EXPECT_TRUE(events().empty());
    parent->setActive(true);
    EXPECT_EQ(events(), (std::vector<std::string>{"P.enable", "C.enable"}));  // created and started once only
    events().clear();
    w.frame(0.02f);
    // Starting is remembered across a disable and enable cycle, so the second activation brings
    // ticks back without another start.
    EXPECT_TRUE(eventsWith(".start").empty());
    EXPECT_EQ(eventsWith(".frame"), (std::vector<std::string>{"P.frame", "C.frame"}));
}

TEST_F(Lifecycle, ChildActivationFollowsItsOwnFlagAndItsParents) {
    World w;
    Hooked& p = hooked(w, "P");
    Hooked& c = hooked(w, "C", &p.gameObject());
    w.frame(0.02f);
    events().clear();

    c.gameObject().setActive(false);
    EXPECT_EQ(events(), (std::vector<std::string>{"C.disable"}));
    events().clear();
    p.gameObject().setActive(false);  // the child is already inactive: only the parent changes
    EXPECT_EQ(events(), (std::vector<std::string>{"P.disable"}));
    events().clear();
    p.gameObject().setActive(true);  // the child's own flag still holds it back
    EXPECT_EQ(events(), (std::vector<std::string>{"P.enable"}));
    EXPECT_FALSE(c.gameObject().activeInHierarchy());
    EXPECT_FALSE(c.gameObject().activeSelf());
    events().clear();
    c.gameObject().setActive(true);
    EXPECT_EQ(events(), (std::vector<std::string>{"C.enable"}));
    EXPECT_TRUE(c.gameObject().activeInHierarchy());
    // Setting the flag it already has changes nothing.
    events().clear();
    c.gameObject().setActive(true);
    EXPECT_TRUE(events().empty());
}

TEST_F(Lifecycle, DisabledComponentIsCreatedButNotEnabledOrStartedUntilEnabled) {
    World w;
    Hooked* h = nullptr;
    w.registerScene("Fixture", [&](World& w) {
        h = &hooked(w, "A");
        // Turns off the component, not its object. The object is active, so creation still runs;
        // enabling and starting wait for the component's own flag.
        h->setEnabled(false);
    });
    ASSERT_TRUE(w.loadScene("Fixture"));
    w.frame(0.02f);
    EXPECT_EQ(events(), (std::vector<std::string>{"A.create"}));
    events().clear();
    h->setEnabled(true);
    EXPECT_EQ(events(), (std::vector<std::string>{"A.enable"}));
    events().clear();
    w.frame(0.02f);
    EXPECT_EQ(events(), (std::vector<std::string>{"A.start", "A.physics", "A.frame", "A.late"}));
    events().clear();
    h->setEnabled(false);
    // The disable was logged by setEnabled itself; the frame must add nothing to it.
    w.frame(0.02f);
    EXPECT_EQ(events(), (std::vector<std::string>{"A.disable"}));
}

TEST_F(Lifecycle, StartRunsOnceBeforeTheFirstTickEvenForObjectsMadeMidFrame) {
    World w;
    Hooked& a = hooked(w, "A");
    a.atFrame = [](Hooked& h) {
        // The count is already 1 during the first frame, so this fires in the second. Without the
        // check, A would make another N in each frame.
        if (h.world().frameCount() == 2) hooked(h.world(), "N");
    };
    w.frame(0.02f);
    w.frame(0.02f);
    // N was made during A's frame tick: created and enabled at once, started before its
    // first tick (which is this frame's after-frame tick), and no frame tick this frame.
    const auto n = eventsWith("N.");
    EXPECT_EQ(n, (std::vector<std::string>{"N.create", "N.enable", "N.start", "N.late"}));
    events().clear();
    w.frame(0.02f);
    EXPECT_EQ(eventsWith("N."), (std::vector<std::string>{"N.physics", "N.frame", "N.late"}));
    EXPECT_EQ(eventsWith(".start").size(), 0u);
}

// One row of the clock test: a number of equal frames at a given time scale, and the total of
// physics ticks expected from them.
struct PhysicsCase {
    float frameSeconds;
    int frames;
    float timeScale;
    int expectedTicks;
};

// Takes no CoreTest base, since it reads its counts from a TickCounter and leaves the shared log
// alone.
class PhysicsTicks : public ::testing::TestWithParam<PhysicsCase> {};

TEST_P(PhysicsTicks, FixedStepsComeFromScaledCappedFrameTime) {
    const PhysicsCase c = GetParam();
    World w;
    auto& counter = w.create("Counter").addComponent<TickCounter>();
    w.setTimeScale(c.timeScale);
    for (int i = 0; i < c.frames; ++i) w.frame(c.frameSeconds);
    EXPECT_EQ(counter.physics, c.expectedTicks);
    EXPECT_EQ(counter.frames, c.frames);
    // After a frame, deltaTime is the frame's length, cut to the maximum first and scaled second.
    // The order matters: 1 s at scale 0.5 gives half the cap, not 0.5 s.
    EXPECT_FLOAT_EQ(w.deltaTime(), std::min(c.frameSeconds, World::kMaxFrameSeconds) * c.timeScale);
    // Inside a physics tick the step length stays fixed, whatever the frame length or the time
    // scale.
    for (float d : counter.physicsDeltas) EXPECT_FLOAT_EQ(d, World::kFixedStep);
    // Physics time advances one step per tick even when several ticks share a frame: a 0.06 s
    // frame must show 0.02, 0.04 and 0.06, not the frame's end time three times.
    for (size_t i = 0; i < counter.physicsTimes.size(); ++i)
        EXPECT_NEAR(counter.physicsTimes[i], (i + 1) * 0.02f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Clock, PhysicsTicks,
                         ::testing::Values(PhysicsCase{1.0f / 60.0f, 60, 1.0f, 50},  // one second at 60 fps
                                           PhysicsCase{0.06f, 1, 1.0f, 3},
                                           PhysicsCase{0.02f, 10, 0.0f, 0},  // time scale 0: none
                                           PhysicsCase{0.01f, 1, 1.0f, 0},
                                           PhysicsCase{0.01f, 2, 1.0f, 1},  // remainders carry over
                                           PhysicsCase{1.0f, 1, 1.0f, 16},  // capped at 1/3 s
                                           PhysicsCase{1.0f, 1, 0.5f, 8},   // capped, then scaled
                                           PhysicsCase{0.04f, 5, 0.5f, 5}));

TEST_F(Lifecycle, TimeScaleZeroStillRunsFrameAndAfterFrameTicks) {
    World w;
    hooked(w, "A");
    w.setTimeScale(0.0f);
    // At scale 0 this would-be 0.1 s frame adds no scaled time and so no physics steps, while
    // starts, frame hooks, late hooks and unscaled time carry on.
    w.frame(0.1f);
    EXPECT_EQ(events(), (std::vector<std::string>{"A.create", "A.enable", "A.start", "A.frame", "A.late"}));
    EXPECT_FLOAT_EQ(w.time(), 0.0f);
    EXPECT_FLOAT_EQ(w.unscaledTime(), 0.1f);
}

TEST_F(Lifecycle, FramePhasesRunPhysicsThenFrameThenDueCallsThenAfterFrame) {
    World w;
    Hooked& a = hooked(w, "A");
    hooked(w, "B");
    // The method is found by the name registered in Hooked::describe, so the string has to match
    // it.
    a.invoke("Mark", 0.01f);
    events().clear();
    w.frame(0.04f);
    // The 0.04 s frame holds two physics steps, and each step runs through all components before
    // the next begins. The call was due at 0.01 s, inside the first step, but still waits until
    // the frame pass is over.
    EXPECT_EQ(events(), (std::vector<std::string>{"A.start", "B.start", "A.physics", "B.physics", "A.physics",
                                                  "B.physics", "A.frame", "B.frame", "A.Mark", "A.late", "B.late"}));
}

TEST_F(Lifecycle, ExceptionInAHookIsLoggedAndTheNextComponentStillTicks) {
    World w;
    Hooked& a = hooked(w, "A");
    hooked(w, "B");
    Ref<GameObject> never;
    auto dereference = [&](Hooked&) { (void)never->name(); };  // throws MissingReference
    // A throw from start must not stop A from ticking afterwards, so the frame, physics and late
    // hooks are made to fail too. B comes after A in each pass, which makes its complete log the
    // proof that no pass was cut short.
    a.atStart = dereference;
    a.atFrame = dereference;
    a.atPhysics = [](Hooked&) { throw std::runtime_error("physics failed"); };
    a.atLate = [](Hooked&) { throw 42; };  // not even a std::exception
    log::startCapture();
    w.frame(0.02f);
    w.frame(0.02f);
    const std::string out = log::stopCapture();
    EXPECT_EQ(eventsWith("B."), (std::vector<std::string>{"B.create", "B.enable", "B.start", "B.physics", "B.frame",
                                                          "B.late", "B.physics", "B.frame", "B.late"}));
    // A keeps ticking too.
    EXPECT_EQ(eventsWith("A.frame").size(), 2u);
    EXPECT_NE(out.find("onStart"), std::string::npos) << out;
    // The message must name both the hook and the object, so that a failure can be traced from the
    // log alone.
    EXPECT_NE(out.find("onFrame on \"A\""), std::string::npos) << out;
    EXPECT_NE(out.find("destroyed or was never set"), std::string::npos) << out;
    EXPECT_NE(out.find("physics failed"), std::string::npos) << out;
    EXPECT_NE(out.find("onLateFrame"), std::string::npos) << out;
}

TEST_F(Lifecycle, ComponentAddedToAnActiveObjectIsCreatedAtOnce) {
    World w;
    GameObject& o = w.create("O");
    w.frame(0.02f);
    auto& h = o.addComponent<Hooked>();
    // Outside a scene load the hooks run inside addComponent, before the label can be set, hence
    // the empty prefix. The addHooked helper avoids this by labelling the component first.
    EXPECT_EQ(events(), (std::vector<std::string>{".create", ".enable"}));
    h.label = "H";
    events().clear();
    w.frame(0.02f);
    EXPECT_EQ(events(), (std::vector<std::string>{"H.start", "H.physics", "H.frame", "H.late"}));
}

TEST_F(Lifecycle, ChangesMadeByAnEarlierComponentApplyToLaterOnesInTheSamePass) {
    World w;
    Hooked& a = hooked(w, "A");
    Hooked& b = hooked(w, "B");
    Hooked& c = hooked(w, "C");
    // Gets the start hooks out of the way. C has to be started already for its re-enabling below
    // to take effect within the same pass.
    w.frame(0.01f);
    c.setEnabled(false);
    events().clear();
    a.atFrame = [&](Hooked&) {
        b.gameObject().setActive(false);  // skipped from here on
        c.setEnabled(true);               // already started: ticks in this very pass
    };
    w.frame(0.01f);
    // B and C both come after A, so the pass must look at their state when it reaches them, not at
    // a list fixed when it began. This differs from an object newly made during the pass, which
    // waits for the next one.
    EXPECT_EQ(eventsWith(".frame"), (std::vector<std::string>{"A.frame", "C.frame"}));
    EXPECT_EQ(eventsWith(".late"), (std::vector<std::string>{"A.late", "C.late"}));
}

TEST_F(Lifecycle, PhysicsTicksOfOneFrameSeeEachOthersChanges) {
    World w;
    Hooked& a = hooked(w, "A");
    Hooked* spawned = nullptr;
    a.atPhysics = [&](Hooked& h) {
        // The check on spawned keeps the later steps from making a second N.
        if (!spawned) spawned = &hooked(h.world(), "N");
    };
    events().clear();
    w.frame(0.06f);  // three physics ticks
    // N, made in the first tick, is started before the second and ticks in it.
    EXPECT_EQ(eventsWith("N."), (std::vector<std::string>{"N.create", "N.enable", "N.start", "N.physics", "N.physics",
                                                          "N.frame", "N.late"}));
}
