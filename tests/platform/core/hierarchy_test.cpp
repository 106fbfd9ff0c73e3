#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core_fixtures.h"
#include "platform/core/world.h"

using namespace convoy;
using coretest::events;
using coretest::eventsWith;
using coretest::hooked;
using coretest::Hooked;

namespace {
using Hierarchy = coretest::CoreTest;

// These two carry no data, hooks or describe function; they serve purely as types to search for,
// by template argument or by name string.
struct Marker : Component {};
struct OtherMarker : Component {};
}  // namespace

TEST_F(Hierarchy, WorldPoseComposesParentPositionRotationAndScale) {
    World w;
    GameObject& p = w.create("P");
    p.transform().setLocalPosition({10, 0, 0});
    p.transform().setLocalEulerAngles({0, 90, 0});
    p.transform().setLocalScale({2, 2, 2});
    GameObject& c = w.create("C", &p);
    // P doubles this offset to (2, 0, 0), its 90 degree turn makes that (0, 0, -2), and adding P's
    // position gives (10, 0, -2).
    c.transform().setLocalPosition({1, 0, 0});
    c.transform().setLocalEulerAngles({0, 90, 0});
    GameObject& g = w.create("G", &c);
    // C faces 90 + 90 = 180 degrees in the world, so this offset doubles and flips to (0, 0, -2).
    // Added to C's (10, 0, -2), it gives (10, 0, -4).
    g.transform().setLocalPosition({0, 0, 1});

    // A right turn sends local +x to world -z; the parent's scale doubles the offset.
    EXPECT_TRUE(approxEqual(c.transform().position(), Vec3{10, 0, -2}));
    EXPECT_NEAR(c.transform().eulerAngles().y, 180.0f, 1e-3f);
    EXPECT_TRUE(approxEqual(c.transform().lossyScale(), Vec3{2, 2, 2}));
    EXPECT_TRUE(approxEqual(g.transform().position(), Vec3{10, 0, -4}));
    EXPECT_TRUE(approxEqual(c.transform().transformPoint({0, 0, 1}), Vec3{10, 0, -4}));
    EXPECT_TRUE(approxEqual(c.transform().inverseTransformPoint({10, 0, -4}), Vec3{0, 0, 1}));

    // Moving the parent moves the cached world poses below it.
    p.transform().setPosition({0, 5, 0});
    EXPECT_TRUE(approxEqual(g.transform().position(), Vec3{0, 5, -4}));
    // Writing a world pose on a child goes back through the parent.
    g.transform().setPosition({1, 5, -4});
    EXPECT_TRUE(approxEqual(g.transform().position(), Vec3{1, 5, -4}));
    // C is now at (0, 5, -2), so the world offset is (1, 0, -2). Undoing the 180 degree turn gives
    // (-1, 0, 2), and halving for the scale gives (-0.5, 0, 1).
    EXPECT_TRUE(approxEqual(g.transform().localPosition(), Vec3{-0.5f, 0, 1}));
    g.transform().setRotation(Quat::fromEuler(0, 30, 0));
    EXPECT_NEAR(g.transform().eulerAngles().y, 30.0f, 1e-3f);
    // 30 degrees in the world less C's 180 is -150, which reads back as 210.
    EXPECT_NEAR(g.transform().localEulerAngles().y, 210.0f, 1e-3f);
}

TEST_F(Hierarchy, ChildrenNotReadBetweenMovesStillFollowTheirParent) {
    World w;
    GameObject& p = w.create("P");
    GameObject& a = w.create("A", &p);
    GameObject& b = w.create("B", &p);
    GameObject& g = w.create("G", &a);
    a.transform().setLocalPosition({1, 0, 0});
    b.transform().setLocalPosition({0, 0, 1});
    g.transform().setLocalPosition({0, 1, 0});
    // Moved many times with nobody reading below it, then read: each child has the last pose.
    for (int i = 1; i <= 3; ++i) {
        p.transform().setPosition({float(i), 0, 0});
        p.transform().setPositionAndRotation({float(i), 0, 0}, Quat::identity());
        EXPECT_TRUE(approxEqual(p.transform().position(), Vec3{float(i), 0, 0}));
    }
    EXPECT_TRUE(approxEqual(g.transform().position(), Vec3{4, 1, 0}));
    // One child read, the other not: the next move reaches both, and the grandchild.
    p.transform().setPosition({10, 0, 0});
    EXPECT_TRUE(approxEqual(b.transform().position(), Vec3{10, 0, 1}));
    p.transform().setPosition({20, 0, 0});
    p.transform().position();
    p.transform().setPosition({30, 0, 0});
    EXPECT_TRUE(approxEqual(b.transform().position(), Vec3{30, 0, 1}));
    EXPECT_TRUE(approxEqual(a.transform().position(), Vec3{31, 0, 0}));
    EXPECT_TRUE(approxEqual(g.transform().position(), Vec3{31, 1, 0}));
    // An object read and then moved under a parent whose children all wait to be worked out,
    // and a child made or spawned there, follow its next move.
    GameObject& o = w.create("O");
    o.transform().setPosition({0, 0, 5});
    EXPECT_TRUE(approxEqual(o.transform().position(), Vec3{0, 0, 5}));
    p.transform().setPosition({40, 0, 0});
    o.transform().setParent(&p.transform(), false);
    GameObject& made = w.create("Made", &p);
    GameObject& spawned = w.spawn(made, p.transform());
    EXPECT_TRUE(approxEqual(o.transform().position(), Vec3{40, 0, 5}));
    EXPECT_TRUE(approxEqual(made.transform().position(), Vec3{40, 0, 0}));
    EXPECT_TRUE(approxEqual(spawned.transform().position(), Vec3{40, 0, 0}));
    p.transform().setPosition({50, 0, 0});
    EXPECT_TRUE(approxEqual(o.transform().position(), Vec3{50, 0, 5}));
    EXPECT_TRUE(approxEqual(made.transform().position(), Vec3{50, 0, 0}));
    EXPECT_TRUE(approxEqual(spawned.transform().position(), Vec3{50, 0, 0}));
    EXPECT_TRUE(approxEqual(g.transform().position(), Vec3{51, 1, 0}));
}

// A reader that takes the count after working the pose out (as the physics sync does) sees it
// grow at every change of the world pose or scale from then on, whoever wrote it.
TEST_F(Hierarchy, ChangeCountGrowsWithEveryWriteHereOrAboveAndNeverWithReads) {
    World w;
    GameObject& p = w.create("P");
    GameObject& c = w.create("C", &p);
    GameObject& g = w.create("G", &c);
    GameObject& sibling = w.create("S", &p);
    GameObject& elsewhere = w.create("E");
    Transform& t = g.transform();
    auto seen = [&t] {
        t.position();
        return t.changeCount();
    };
    EXPECT_NE(t.changeCount(), 0u);  // 0 stays free for "not seen yet"
    uint32_t at = seen();
    t.position();
    t.rotation();
    t.lossyScale();
    t.localToWorld();
    sibling.transform().setLocalPosition({1, 0, 0});
    elsewhere.transform().setLocalScale({2, 2, 2});
    EXPECT_EQ(t.changeCount(), at) << "reads and writes beside it";

    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"own position",
         [&] {
             t.setLocalPosition({0, 1, 0});
         }},
        {"own rotation",
         [&] {
             t.setLocalEulerAngles({0, 30, 0});
         }},
        {"own scale",
         [&] {
             t.setLocalScale({3, 3, 3});
         }},
        {"own world pose",
         [&] {
             t.setPositionAndRotation({1, 2, 3}, Quat::angleAxis(10, Vec3::up()));
         }},
        {"parent's position",
         [&] {
             c.transform().setLocalPosition({0, 0, 1});
         }},
        {"grandparent's scale",
         [&] {
             p.transform().setLocalScale({2, 1, 1});
         }},
        {"grandparent moved twice, nobody reading between",
         [&] {
             p.transform().setPosition({5, 0, 0});
             p.transform().setPosition({6, 0, 0});
         }},
        {"a sibling read below the grandparent, then it moved",
         [&] {
             sibling.transform().position();
             p.transform().setPosition({7, 0, 0});
         }},
        {"parent's parent changed", [&] { c.transform().setParent(&elsewhere.transform()); }},
        {"own parent changed, local values kept", [&] { t.setParent(&p.transform(), false); }},
    };
    for (const auto& [what, write] : writes) {
        at = seen();
        write();
        EXPECT_NE(t.changeCount(), at) << what;
    }
}

TEST_F(Hierarchy, TreeChangesGrowAboveEveryChangeToObjectsAndComponentsBelow) {
    World w;
    GameObject& top = w.create("Top");
    GameObject& mid = w.create("Mid", &top);
    GameObject& leaf = w.create("Leaf", &mid);
    GameObject& other = w.create("Other", &mid);
    GameObject& elsewhere = w.create("Elsewhere");
    Marker& marker = leaf.addComponent<Marker>();
    w.frame(0.02f);

    uint64_t at = top.treeChanges();
    leaf.transform().setLocalPosition({1, 2, 3});
    other.transform().setSiblingIndex(1);  // already there
    leaf.setActive(true);                  // already active
    elsewhere.addComponent<Marker>();
    w.frame(0.02f);
    EXPECT_EQ(top.treeChanges(), at) << "moves, no-op writes and other trees";

    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"object created below", [&] { w.create("New", &leaf); }},
        {"component added below", [&] { other.addComponent<OtherMarker>(); }},
        {"component switched off", [&] { marker.setEnabled(false); }},
        {"object switched off", [&] { other.setActive(false); }},
        {"siblings reordered", [&] { other.transform().setSiblingIndex(0); }},
        {"object moved out", [&] { leaf.transform().setParent(&elsewhere.transform()); }},
        {"object moved in", [&] { elsewhere.transform().setParent(&mid.transform()); }},
        {"object destroyed",
         [&] {
             w.destroy(other);
             w.frame(0.02f);
         }},
        {"component destroyed",
         [&] {
             w.destroy(marker);
             w.frame(0.02f);
         }},
    };
    for (const auto& [what, change] : changes) {
        at = top.treeChanges();
        const uint64_t midAt = mid.treeChanges();
        change();
        EXPECT_GT(top.treeChanges(), at) << what;
        EXPECT_GT(mid.treeChanges(), midAt) << what;
    }
}

TEST_F(Hierarchy, SetParentKeepsTheWorldPoseUnlessAskedNotTo) {
    World w;
    GameObject& p = w.create("P");
    p.transform().setPosition({3, 0, 0});
    p.transform().setEulerAngles({0, 90, 0});
    p.transform().setLocalScale({2, 2, 2});
    GameObject& o = w.create("O");
    o.transform().setPosition({5, 1, 0});
    o.transform().setEulerAngles({0, 10, 0});

    o.transform().setParent(&p.transform());
    EXPECT_EQ(o.transform().parentObject(), &p);
    EXPECT_TRUE(approxEqual(o.transform().position(), Vec3{5, 1, 0}));
    EXPECT_NEAR(o.transform().eulerAngles().y, 10.0f, 1e-3f);
    EXPECT_TRUE(approxEqual(o.transform().lossyScale(), Vec3{1, 1, 1}));
    // The offset from P is (2, 1, 0). Undoing P's 90 degree turn gives (0, 1, 2), and dividing by
    // its scale of 2 gives (0, 0.5, 1). The yaw is 10 - 90 = -80, read back as 280.
    EXPECT_TRUE(approxEqual(o.transform().localPosition(), Vec3{0, 0.5f, 1}));
    EXPECT_NEAR(o.transform().localEulerAngles().y, 280.0f, 1e-3f);
    EXPECT_EQ(w.sceneRoots(), (std::vector<GameObject*>{&p}));

    o.transform().setParent(nullptr);
    EXPECT_TRUE(approxEqual(o.transform().position(), Vec3{5, 1, 0}));
    // An object that loses its parent joins the scene roots at the end, not at the place it held
    // before.
    EXPECT_EQ(w.sceneRoots(), (std::vector<GameObject*>{&p, &o}));

    o.transform().setLocalPosition({1, 0, 0});
    o.transform().setParent(&p.transform(), false);  // keeps the local values
    EXPECT_TRUE(approxEqual(o.transform().localPosition(), Vec3{1, 0, 0}));
    // With the local values kept, the object jumps: (1, 0, 0) doubles, turns to (0, 0, -2) and is
    // added to P's (3, 0, 0).
    EXPECT_TRUE(approxEqual(o.transform().position(), Vec3{3, 0, -2}));
}

TEST_F(Hierarchy, AnObjectCannotBecomeAChildOfItsOwnDescendant) {
    World w;
    GameObject& a = w.create("A");
    GameObject& b = w.create("B", &a);
    log::startCapture();
    // The refused move leaves both links as they were and reports through the log instead of
    // throwing, so the capture has to be running before the call.
    a.transform().setParent(&b.transform());
    const std::string out = log::stopCapture();
    EXPECT_EQ(a.transform().parentObject(), nullptr);
    EXPECT_EQ(b.transform().parentObject(), &a);
    EXPECT_NE(out.find("descendant"), std::string::npos);
}

TEST_F(Hierarchy, SiblingOrderIsSceneOrderForTicksAndFinding) {
    World w;
    hooked(w, "A");
    hooked(w, "B");
    Hooked& c = hooked(w, "C");
    w.frame(0.02f);
    EXPECT_EQ(c.transform().siblingIndex(), 2);
    // C has no parent, so its index counts among the scene roots. Moving it to 0 shifts A and B
    // down one, and the next frame ticks in the new order.
    c.transform().setSiblingIndex(0);
    EXPECT_EQ(c.transform().siblingIndex(), 0);
    events().clear();
    w.frame(0.02f);
    EXPECT_EQ(eventsWith(".frame"), (std::vector<std::string>{"C.frame", "A.frame", "B.frame"}));
    c.transform().setAsLastSibling();
    events().clear();
    w.frame(0.02f);
    EXPECT_EQ(eventsWith(".frame"), (std::vector<std::string>{"A.frame", "B.frame", "C.frame"}));

    GameObject& p = w.create("P");
    GameObject& x = w.create("X", &p);
    GameObject& y = w.create("Y", &p);
    GameObject& z = w.create("Z", &p);
    // Moving a child takes it out and puts it in again: X, Y, Z becomes X, Z, Y.
    z.transform().setSiblingIndex(1);
    EXPECT_EQ(p.transform().childObject(0), &x);
    EXPECT_EQ(p.transform().childObject(1), &z);
    EXPECT_EQ(p.transform().childObject(2), &y);
    x.transform().setSiblingIndex(99);  // clamped to the end
    EXPECT_EQ(x.transform().siblingIndex(), 2);
    x.transform().setAsFirstSibling();
    EXPECT_EQ(x.transform().siblingIndex(), 0);
}

// Putting an object where it already stands, or past the end when it is last, changes nothing
// the scene's caches need to know about.
TEST_F(Hierarchy, MovingToTheSiblingPlaceItHoldsIsNoChange) {
    World w;
    GameObject& p = w.create("P");
    GameObject& x = w.create("X", &p);
    GameObject& y = w.create("Y", &p);
    const uint64_t version = w.structureVersion();
    x.transform().setSiblingIndex(0);
    y.transform().setSiblingIndex(1);
    y.transform().setSiblingIndex(99);
    y.transform().setAsLastSibling();
    x.transform().setAsFirstSibling();
    EXPECT_EQ(w.structureVersion(), version);
    EXPECT_EQ(p.transform().childObject(0), &x);
    EXPECT_EQ(p.transform().childObject(1), &y);
    x.transform().setSiblingIndex(-5);  // clamped to the front, where it is
    EXPECT_EQ(w.structureVersion(), version);
    x.transform().setSiblingIndex(1);
    EXPECT_GT(w.structureVersion(), version);
    EXPECT_EQ(p.transform().childObject(0), &y);
    EXPECT_EQ(p.transform().childObject(1), &x);
}

TEST_F(Hierarchy, FindByPathWalksNamedChildren) {
    World w;
    GameObject& car = w.create("Car");
    GameObject& body = w.create("Body", &car);
    GameObject& wheel = w.create("Wheel", &body);
    EXPECT_EQ(car.transform().find("Body"), &body.transform());
    EXPECT_EQ(car.transform().find("Body/Wheel"), &wheel.transform());
    EXPECT_EQ(car.transform().find("Wheel"), nullptr);  // only direct children by name
    EXPECT_EQ(car.transform().find("Body/Nothing"), nullptr);
    EXPECT_TRUE(wheel.transform().isChildOf(car.transform()));
    EXPECT_FALSE(car.transform().isChildOf(wheel.transform()));
    EXPECT_EQ(&wheel.transform().root(), &car.transform());
}

TEST_F(Hierarchy, FindWithTagReturnsTheFirstActiveObjectInSceneOrder) {
    World w;
    GameObject& a = w.create("A");
    GameObject& hidden = w.create("Hidden", &a);
    hidden.setTag("Player");
    hidden.setActive(false);
    GameObject& nested = w.create("Nested", &a);
    nested.setTag("Player");
    GameObject& later = w.create("Later");
    later.setTag("Player");
    // Its own active flag is untouched, but its parent Hidden is inactive, so it must not be found
    // either.
    GameObject& underInactive = w.create("UnderInactive", &hidden);
    underInactive.setTag("Player");

    // Nested wins over Later because the search goes down through A's children before it reaches
    // the next root.
    EXPECT_EQ(w.findWithTag("Player"), &nested);
    std::vector<GameObject*> all;
    w.findAllWithTag("Player", all);
    EXPECT_EQ(all, (std::vector<GameObject*>{&nested, &later}));
    EXPECT_EQ(w.findWithTag("player"), nullptr);  // tags are case-sensitive
    nested.setActive(false);
    EXPECT_EQ(w.findWithTag("Player"), &later);
    EXPECT_EQ(w.find("Later"), &later);
    // Lookup by name skips inactive objects just as lookup by tag does.
    EXPECT_EQ(w.find("Hidden"), nullptr);
}

TEST_F(Hierarchy, FindFirstComponentAndOfTypeSkipInactiveObjects) {
    World w;
    GameObject& off = w.create("Off");
    off.addComponent<Marker>();
    // Off comes first in scene order and carries the same type, so a search that ignored activity
    // would return its Marker instead of the one on On.
    off.setActive(false);
    GameObject& on = w.create("On");
    auto& m = on.addComponent<Marker>();
    EXPECT_EQ(w.findFirstComponent("Marker"), &m);
    EXPECT_EQ(w.findObjectOfType<Marker>(), &m);
    EXPECT_EQ(w.findFirstComponent("OtherMarker"), nullptr);
    EXPECT_EQ(w.findObjectOfType<OtherMarker>(), nullptr);
}

TEST_F(Hierarchy, ComponentLookupsInChildrenAndParents) {
    World w;
    GameObject& root = w.create("Root");
    GameObject& mid = w.create("Mid", &root);
    GameObject& leaf = w.create("Leaf", &mid);
    auto& deep = leaf.addComponent<Marker>();
    auto& top = root.addComponent<OtherMarker>();
    EXPECT_EQ(root.getComponentInChildren<Marker>(), &deep);
    EXPECT_EQ(leaf.getComponentInParent<OtherMarker>(), &top);
    EXPECT_EQ(leaf.getComponentInParent<Marker>(), &deep);  // itself first
    leaf.setActive(false);
    // Without the extra argument the search passes over inactive objects; passing true brings the
    // leaf back in.
    EXPECT_EQ(root.getComponentInChildren<Marker>(), nullptr);
    EXPECT_EQ(root.getComponentInChildren<Marker>(true), &deep);
    std::vector<Marker*> found;
    root.getComponentsInChildren<Marker>(found, true);
    EXPECT_EQ(found.size(), 1u);
}

TEST_F(Hierarchy, MovingUnderAnInactiveParentDisablesAndBackEnables) {
    World w;
    GameObject& closed = w.create("Closed");
    closed.setActive(false);
    Hooked& h = hooked(w, "H");
    events().clear();
    // Reparenting changes activity without touching the object's own flag. The disable hook runs
    // inside this call, with no frame needed, and moving back out enables the component again
    // without a second creation.
    h.transform().setParent(&closed.transform());
    EXPECT_EQ(events(), (std::vector<std::string>{"H.disable"}));
    EXPECT_FALSE(h.gameObject().activeInHierarchy());
    events().clear();
    h.transform().setParent(nullptr);
    EXPECT_EQ(events(), (std::vector<std::string>{"H.enable"}));
}

// The tick order follows every change that moves, adds or removes something that ticks, even
// when the change itself is made on objects that do not tick (a plain holder moved with a
// ticking child, a plain object that gets a ticking component later).
TEST_F(Hierarchy, TickOrderFollowsEveryChangeToWhatTicks) {
    World w;
    hooked(w, "A");
    GameObject& holder = w.create("Holder");  // ticks nothing itself
    holder.addComponent<Marker>();
    hooked(w, "H1", &holder);
    Hooked& b = hooked(w, "B");
    GameObject& plain = w.create("Plain");
    GameObject& tmpl = w.createTemplate("T");
    tmpl.addComponent<Marker>();
    Hooked& inTemplate = coretest::addHooked(w.create("TChild", &tmpl), "TC");
    (void)inTemplate;

    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> frames;  // the frame ticks of the next frame, in order
    };
    Component* plainHooked = nullptr;
    const std::vector<Step> steps = {
        {"as built", [] {}, {"A.frame", "H1.frame", "B.frame"}},
        {"holder to the end", [&] { holder.transform().setAsLastSibling(); }, {"A.frame", "B.frame", "H1.frame"}},
        {"holder under B", [&] { holder.transform().setParent(&b.transform()); }, {"A.frame", "B.frame", "H1.frame"}},
        {"holder first under nobody",
         [&] {
             holder.transform().setParent(nullptr);
             holder.transform().setAsFirstSibling();
         },
         {"H1.frame", "A.frame", "B.frame"}},
        {"a plain object moved first",
         [&] { plain.transform().setAsFirstSibling(); },
         {"H1.frame", "A.frame", "B.frame"}},
        {"the plain object starts ticking",
         [&] { plainHooked = &coretest::addHooked(plain, "P"); },
         {"P.frame", "H1.frame", "A.frame", "B.frame"}},
        {"a ticking child spawned under the plain object",
         [&] { w.spawn(tmpl, plain.transform()); },
         {"P.frame", "TC.frame", "H1.frame", "A.frame", "B.frame"}},
        {"its ticking component taken off",
         [&] { w.destroy(*plainHooked); },
         {"TC.frame", "H1.frame", "A.frame", "B.frame"}},
        {"the holder's plain component taken off",
         [&] { w.destroy(*holder.getComponent<Marker>()); },
         {"TC.frame", "H1.frame", "A.frame", "B.frame"}},
        {"the holder destroyed", [&] { w.destroy(holder); }, {"TC.frame", "A.frame", "B.frame"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        w.frame(0.02f);  // destructions asked for take effect at this frame's end
        events().clear();
        w.frame(0.02f);
        EXPECT_EQ(eventsWith(".frame"), s.frames);
    }
}
