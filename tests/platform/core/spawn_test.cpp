/*
 * Checks World::spawn, which turns a template, an object tree kept out of play, into a live copy.
 * Fields listed in a component's describe table are copied. References that point inside the
 * template are redirected to the matching parts of the copy, and those pointing elsewhere are
 * kept. An active copy gets its creation hooks during the spawn call and starts on the next frame;
 * inside a scene builder those hooks wait until the scene takes over. The order of hooks is read
 * from the shared event list.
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
using Spawning = coretest::CoreTest;

// Holds the kinds of field a copy must treat differently: references to the root, to a child, to
// an outside object and to a component, lists of references, a list of plain numbers and a single
// value.
struct Wiring : Component {
    Ref<GameObject> self, child, outside;
    Ref<Hooked> childPart;
    List<Ref<GameObject>> objects;
    List<Ref<Hooked>> parts;
    List<int32_t> numbers;
    float speed = 1.0f;
    int32_t notInTable = 7;  // not described: copies get the constructor default
    // Only fields named here are carried over to a copy, so a new field left out of the table
    // silently falls back to its default.
    static void describe(TypeBuilder<Wiring>& t) {
        t.name("Wiring")
            .field("self", &Wiring::self)
            .field("child", &Wiring::child)
            .field("outside", &Wiring::outside)
            .field("childPart", &Wiring::childPart)
            .field("objects", &Wiring::objects)
            .field("parts", &Wiring::parts)
            .field("numbers", &Wiring::numbers)
            .field("speed", &Wiring::speed);
    }
};
}  // namespace

TEST_F(Spawning, CopiesAreNamedWithCloneOnTheRootOnlyAndGetFreshHandles) {
    World w;
    GameObject& t = w.createTemplate("Trailer");
    // Creating an object under a template makes it part of that template, so it is copied along
    // with it.
    GameObject& seat = w.create("Seat", &t);
    w.create("Inner", &seat);
    t.setTag("DefaultTrailer");
    t.setLayer(3);
    // The yaw of 90 degrees turns forward from +z to +x, which the check against Vec3::right()
    // relies on.
    GameObject& a = w.spawn(t, Vec3{1, 2, 3}, Quat::fromEuler(0, 90, 0));
    GameObject& b = w.spawn(t, Vec3{}, Quat::identity());
    EXPECT_EQ(a.name(), "Trailer(Clone)");
    EXPECT_EQ(a.tag(), "DefaultTrailer");
    EXPECT_EQ(a.layer(), 3);
    ASSERT_EQ(a.transform().childCount(), 1);
    EXPECT_EQ(a.transform().childObject(0)->name(), "Seat");
    ASSERT_NE(a.transform().find("Seat/Inner"), nullptr);
    // The template and its two copies must be distinct identities, and so must the copied child,
    // or a reference to one would reach another.
    EXPECT_FALSE(a.ref() == t.ref());
    EXPECT_FALSE(a.ref() == b.ref());
    EXPECT_FALSE(a.transform().childObject(0)->ref() == seat.ref());
    EXPECT_TRUE(a.inPlay());
    EXPECT_FALSE(a.isTemplate());
    EXPECT_TRUE(t.isTemplate());
    EXPECT_FALSE(t.inPlay());
    EXPECT_TRUE(approxEqual(a.transform().position(), Vec3{1, 2, 3}));
    EXPECT_TRUE(approxEqual(a.transform().forward(), Vec3::right()));
    // The template stays out of play: not found, not ticked.
    EXPECT_EQ(w.findWithTag("DefaultTrailer"), &a);
    std::vector<GameObject*> all;
    w.findAllWithTag("DefaultTrailer", all);
    EXPECT_EQ(all, (std::vector<GameObject*>{&a, &b}));
    EXPECT_EQ(w.findTemplate("Trailer"), &t);
}

TEST_F(Spawning, ReferencesInsideTheCopyPointAtTheCopyAndOutsideOnesAreKept) {
    World w;
    GameObject& outside = w.create("Outside");
    GameObject& t = w.createTemplate("T");
    GameObject& child = w.create("Child", &t);
    Hooked& childPart = coretest::addHooked(child, "part");
    Wiring& wiring = t.addComponent<Wiring>();
    wiring.self = t.ref();
    wiring.child = child.ref();
    wiring.outside = outside.ref();
    wiring.childPart = Ref<Hooked>(&childPart);
    // Mixes inside, outside and empty references, so redirection has to be decided entry by entry;
    // the empty one must stay empty.
    wiring.objects = List<Ref<GameObject>>{t.ref(), outside.ref(), child.ref(), Ref<GameObject>()};
    wiring.parts = List<Ref<Hooked>>{Ref<Hooked>(&childPart)};
    wiring.numbers = List<int32_t>{1, 2};
    wiring.speed = 4.5f;
    // Differs from the default of 7, so the check below can tell a copied value from a default
    // one.
    wiring.notInTable = 99;

    GameObject& copy = w.spawn(t, Vec3{}, Quat::identity());
    auto* cw = copy.getComponent<Wiring>();
    ASSERT_NE(cw, nullptr);
    GameObject* copyChild = copy.transform().childObject(0);
    Hooked* copyPart = copyChild->getComponent<Hooked>();
    ASSERT_NE(copyPart, nullptr);
    EXPECT_NE(copyPart, &childPart);
    EXPECT_EQ(copyPart->label, "part");

    EXPECT_EQ(cw->self.get(), &copy);
    EXPECT_EQ(cw->child.get(), copyChild);
    EXPECT_EQ(cw->outside.get(), &outside);
    EXPECT_EQ(cw->childPart.get(), copyPart);
    ASSERT_EQ(cw->objects.count(), 4);
    EXPECT_EQ(cw->objects[0].get(), &copy);
    EXPECT_EQ(cw->objects[1].get(), &outside);
    EXPECT_EQ(cw->objects[2].get(), copyChild);
    EXPECT_FALSE(cw->objects[3]);
    ASSERT_EQ(cw->parts.count(), 1);
    EXPECT_EQ(cw->parts[0].get(), copyPart);
    EXPECT_FLOAT_EQ(cw->speed, 4.5f);
    EXPECT_EQ(cw->notInTable, 7);
    // Lists are the copy's own.
    EXPECT_FALSE(cw->numbers.sameListAs(wiring.numbers));
    // Growing the copy's list must leave the template's at two entries; a shared list would leak
    // changes into later copies.
    cw->numbers.add(3);
    EXPECT_EQ(wiring.numbers.count(), 2);
    // The template's own references are untouched.
    EXPECT_EQ(wiring.self.get(), &t);
    // Redirecting must write only to the copy, or the next spawn would refer to this copy's parts.
    EXPECT_EQ(wiring.objects[2].get(), &child);
}

TEST_F(Spawning, CreationRunsAtOnceForAnActiveCopyAndStartWaitsForTheNextTick) {
    World w;
    GameObject& t = w.createTemplate("T");
    coretest::addHooked(t, "T");
    coretest::addHooked(w.create("Kid", &t), "Kid");
    w.frame(0.02f);
    EXPECT_TRUE(events().empty());  // a template never lives
    w.spawn(t);
    // No frame has run yet. The parent comes before the child, and each is enabled right after its
    // creation.
    EXPECT_EQ(events(), (std::vector<std::string>{"T.create", "T.enable", "Kid.create", "Kid.enable"}));
    events().clear();
    w.frame(0.02f);
    // Both starts come before the first physics tick, and each phase then covers the whole copy
    // before the next begins.
    EXPECT_EQ(events(), (std::vector<std::string>{"T.start", "Kid.start", "T.physics", "Kid.physics", "T.frame",
                                                  "Kid.frame", "T.late", "Kid.late"}));
}

TEST_F(Spawning, AnInactiveTemplateCopyDefersCreationUntilActivated) {
    World w;
    GameObject& t = w.createTemplate("T");
    t.setActive(false);
    coretest::addHooked(t, "T");
    GameObject& copy = w.spawn(t);
    // A frame passes without any hook, so an inactive copy is not created late by ticking; only
    // activation does that.
    w.frame(0.02f);
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(copy.activeSelf());
    copy.setActive(true);
    EXPECT_EQ(events(), (std::vector<std::string>{"T.create", "T.enable"}));
}

TEST_F(Spawning, DisabledComponentsStayDisabledInTheCopy) {
    World w;
    GameObject& t = w.createTemplate("T");
    coretest::addHooked(t, "T").setEnabled(false);
    GameObject& copy = w.spawn(t);
    EXPECT_FALSE(copy.getComponent<Hooked>()->enabled());
    // The object is active, so creation still runs; only the enable hook is held back by the
    // disabled component.
    EXPECT_EQ(events(), (std::vector<std::string>{"T.create"}));
}

TEST_F(Spawning, SpawnAsAChildKeepsTheTemplatesLocalPlacement) {
    World w;
    GameObject& parent = w.create("Car");
    parent.transform().setPosition({10, 0, 0});
    parent.transform().setEulerAngles({0, 90, 0});
    GameObject& t = w.createTemplate("Seat");
    t.transform().setLocalPosition({0, 1, 2});
    t.transform().setLocalEulerAngles({0, 45, 0});
    GameObject& seat = w.spawn(t, parent.transform());
    EXPECT_EQ(seat.name(), "Seat(Clone)");
    EXPECT_EQ(seat.transform().parentObject(), &parent);
    EXPECT_TRUE(approxEqual(seat.transform().localPosition(), Vec3{0, 1, 2}));
    // The car's 90 degree yaw turns the local offset of 2 along z into 2 along x, so 10 + 2 = 12,
    // and the height of 1 is unchanged. The yaws add up as well: 90 + 45 = 135.
    EXPECT_TRUE(approxEqual(seat.transform().position(), Vec3{12, 1, 0}));  // forward of the car is +x
    EXPECT_NEAR(seat.transform().eulerAngles().y, 135.0f, 1e-3f);
    EXPECT_TRUE(seat.inPlay());
}

TEST_F(Spawning, SpawningDuringASceneBuildMakesPartOfThatScene) {
    World w;
    w.registerScene("Old", [](World& w) { hooked(w, "OldThing"); });
    w.registerScene("New", [](World& w) {
        GameObject& t = w.createTemplate("Prop");
        coretest::addHooked(t, "Prop");
        w.spawn(t, Vec3{}, Quat::identity());
        // Marks the end of the builder, so the order shows that spawning inside it ran no creation
        // hook.
        events().push_back("built");
    });
    ASSERT_TRUE(w.loadScene("Old"));
    events().clear();
    ASSERT_TRUE(w.loadScene("New"));
    // The copy lives with the new scene, after the old one has gone.
    EXPECT_EQ(events(), (std::vector<std::string>{"built", "OldThing.disable", "OldThing.destroy", "Prop.create",
                                                  "Prop.enable"}));
    EXPECT_NE(w.find("Prop(Clone)"), nullptr);
}
