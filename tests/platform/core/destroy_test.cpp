#include <gtest/gtest.h>

#include "core_fixtures.h"
#include "platform/core/world.h"

using namespace convoy;
using coretest::events;
using coretest::eventsWith;
using coretest::hooked;
using coretest::Hooked;

namespace {
using Destruction = coretest::CoreTest;
}

TEST_F(Destruction, DestroyedObjectWorksUntilTheEndOfItsFrameThenReadsAsMissing) {
    World w;
    Hooked& a = hooked(w, "A");
    Hooked& b = hooked(w, "B");
    const Ref<GameObject> bObject = b.gameObject().ref();
    const Ref<Hooked> bComponent(&b);
    List<Ref<GameObject>> list{a.gameObject().ref(), bObject};
    bool resolvedInLate = false;
    // A ticks before B, so the request lands halfway through the frame pass. B still gets its
    // frame and late hooks, and both handles still resolve in A's late hook.
    a.atFrame = [&](Hooked& h) {
        if (GameObject* o = bObject.get()) h.world().destroy(*o);
    };
    a.atLate = [&](Hooked&) { resolvedInLate = bObject && bComponent && bObject->name() == "B"; };
    w.frame(0.02f);
    EXPECT_TRUE(resolvedInLate);
    // B was asked to go during A's frame tick, after which it still ticked.
    EXPECT_EQ(eventsWith("B."), (std::vector<std::string>{"B.create", "B.enable", "B.start", "B.physics", "B.frame",
                                                          "B.late", "B.disable", "B.destroy"}));
    EXPECT_FALSE(bObject);
    EXPECT_FALSE(bObject.exists());
    EXPECT_EQ(bObject.get(), nullptr);
    EXPECT_TRUE(bObject == nullptr);
    EXPECT_THROW((void)bObject->name(), MissingReference);
    EXPECT_FALSE(bComponent);
    EXPECT_THROW((void)bComponent->label, MissingReference);
    // Lists keep the missing entry; it still compares equal to its own handle.
    ASSERT_EQ(list.count(), 2);
    EXPECT_TRUE(list[0]);
    EXPECT_FALSE(list[1]);
    EXPECT_TRUE(list.contains(bObject));
    EXPECT_EQ(w.find("B"), nullptr);
    events().clear();
    w.frame(0.02f);
    EXPECT_TRUE(eventsWith("B.").empty());
}

TEST_F(Destruction, HandlesOfNewObjectsNeverAliasDestroyedOnes) {
    World w;
    GameObject& old = w.create("Old");
    const Ref<GameObject> oldRef = old.ref();
    w.destroy(old);
    w.frame(0.02f);
    GameObject& fresh = w.create("Fresh");  // may reuse the slot
    EXPECT_FALSE(oldRef);
    // Comparing handles rather than addresses is the point: even if both objects sit in the same
    // slot, the old handle must stay missing and unequal to the new one.
    EXPECT_FALSE(oldRef == fresh.ref());
    EXPECT_TRUE(fresh.ref());
}

TEST_F(Destruction, DestroyWithADelayTakesEffectAtTheEndOfTheFrameThatReachesIt) {
    World w;
    Hooked& a = hooked(w, "A");
    const Ref<GameObject> ref = a.gameObject().ref();
    w.destroy(a.gameObject(), 0.5f);
    // Four frames reach 0.4 s, short of the 0.5 s delay, so the handle still resolves. The fifth
    // reaches 0.5 s and the object goes at that frame's end.
    for (int i = 0; i < 4; ++i) w.frame(0.1f);
    EXPECT_TRUE(ref);
    w.frame(0.1f);
    EXPECT_FALSE(ref);
    EXPECT_EQ(eventsWith(".destroy"), (std::vector<std::string>{"A.destroy"}));
}

TEST_F(Destruction, DelayedDestroyIsInScaledTime) {
    World w;
    GameObject& o = w.create("O");
    const Ref<GameObject> ref = o.ref();
    w.destroy(o, 0.2f);
    w.setTimeScale(0.0f);
    // Ten frames at scale 0 add no scaled time, so the 0.2 s delay does not run down. Back at
    // scale 1, two frames of 0.1 s cover it.
    for (int i = 0; i < 10; ++i) w.frame(0.1f);
    EXPECT_TRUE(ref);
    w.setTimeScale(1.0f);
    w.frame(0.1f);
    w.frame(0.1f);
    EXPECT_FALSE(ref);
}

TEST_F(Destruction, ChildrenGoWithTheirParentDisabledFirstThenDestroyedInTreeOrder) {
    World w;
    Hooked& p = hooked(w, "P");
    Hooked& c = hooked(w, "C", &p.gameObject());
    Hooked& g = hooked(w, "G", &c.gameObject());
    hooked(w, "Other");
    const Ref<GameObject> child = c.gameObject().ref(), grandchild = g.gameObject().ref();
    w.frame(0.02f);
    events().clear();
    w.destroy(p.gameObject());
    w.frame(0.02f);
    EXPECT_FALSE(child);
    EXPECT_FALSE(grandchild);
    std::vector<std::string> ends;
    for (const auto& e : events())
        if (e.find(".disable") != std::string::npos || e.find(".destroy") != std::string::npos) ends.push_back(e);
    EXPECT_EQ(ends,
              (std::vector<std::string>{"P.disable", "C.disable", "G.disable", "P.destroy", "C.destroy", "G.destroy"}));
    EXPECT_NE(w.find("Other"), nullptr);
}

TEST_F(Destruction, NeverCreatedObjectGetsNoDestroyHookAndDoubleDestroyRunsItOnce) {
    World w;
    GameObject& sleeper = w.create("S");
    // Must come before the component is added: on an active object the creation hook would run at
    // once. Without creation there is no disable or destroy hook either.
    sleeper.setActive(false);
    Hooked& sleeping = coretest::addHooked(sleeper, "S");
    Hooked& a = hooked(w, "A");
    w.destroy(sleeping.gameObject());
    w.destroy(a.gameObject());
    // Repeats a request that is still pending, which must not queue a second destroy hook.
    w.destroy(a.gameObject());
    w.frame(0.02f);
    EXPECT_TRUE(eventsWith("S.").empty());
    EXPECT_EQ(eventsWith(".destroy"), (std::vector<std::string>{"A.destroy"}));
}

TEST_F(Destruction, DestroyHookMayDestroyOthersInTheSameEndOfFrame) {
    World w;
    Hooked& a = hooked(w, "A");
    Hooked& b = hooked(w, "B");
    const Ref<GameObject> bRef = b.gameObject().ref();
    // Runs while the end-of-frame removal is under way. B has to be picked up by that same
    // removal, since the handle is checked after a single frame.
    a.atDestroy = [&](Hooked& h) {
        if (GameObject* o = bRef.get()) h.world().destroy(*o);
    };
    w.destroy(a.gameObject());
    w.frame(0.02f);
    EXPECT_FALSE(bRef);
    EXPECT_EQ(eventsWith(".destroy"), (std::vector<std::string>{"A.destroy", "B.destroy"}));
}

TEST_F(Destruction, DestroyingAComponentKeepsItsObject) {
    World w;
    GameObject& o = w.create("O");
    Hooked& h = coretest::addHooked(o, "H");
    const Ref<Hooked> ref(&h);
    w.frame(0.02f);
    events().clear();
    w.destroy(h);
    EXPECT_EQ(o.getComponent<Hooked>(), &h);  // until the end of the frame
    w.frame(0.02f);
    EXPECT_EQ(events(), (std::vector<std::string>{"H.physics", "H.frame", "H.late", "H.disable", "H.destroy"}));
    EXPECT_FALSE(ref);
    EXPECT_EQ(o.getComponent<Hooked>(), nullptr);
    EXPECT_TRUE(o.ref());
    events().clear();
    w.frame(0.02f);
    EXPECT_TRUE(events().empty());
}

TEST_F(Destruction, TemplatesAndObjectsOutOfPlayGoAtOnce) {
    World w;
    GameObject& t = w.createTemplate("T");
    const Ref<GameObject> ref = t.ref();
    w.destroy(t);
    // No frame is stepped first, so both the handle and the lookup by name must fail as soon as
    // destroy returns.
    EXPECT_FALSE(ref);
    EXPECT_EQ(w.findTemplate("T"), nullptr);
}
