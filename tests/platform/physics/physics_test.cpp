#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/physics/physics.h"
#include "support/counting_allocator.h"

using namespace convoy;

namespace {

std::vector<std::string> g_events;

// Writes "<own object> <event> <other object>" for every contact event it receives, and keeps
// the last beginning (trigger or contact) and the last end it was sent.
struct Recorder : Component {
    Contact lastBegin, lastEnd;
    void onTriggerBegin(const Contact& c) override { add("triggerBegin", c, lastBegin); }
    void onTriggerEnd(const Contact& c) override { add("triggerEnd", c, lastEnd); }
    void onContactBegin(const Contact& c) override { add("contactBegin", c, lastBegin); }
    void onContactStay(const Contact& c) override { add("contactStay", c); }
    void onContactEnd(const Contact& c) override { add("contactEnd", c, lastEnd); }
    void add(const char* what, const Contact& c) {
        g_events.push_back(gameObject().name() + " " + what + " " + (c.other ? c.other->name() : "?"));
    }
    void add(const char* what, const Contact& c, Contact& keep) {
        add(what, c);
        keep = c;
    }
};

// Holds its object at one place with no velocity, and keeps writing the trigger flag.
struct Pin : Component {
    Vec3 at{};
    bool trigger = false;
    void onPhysicsTick() override {
        transform().setPosition(at);
        if (auto* rb = getComponent<Rigidbody>()) rb->velocity = {};
        if (auto* c = getComponent<BoxCollider>()) c->isTrigger = trigger;
    }
};

using Kind = PhysicsWorld::BodyKind;

GameObject& makeBox(World& w, const std::string& name, Vec3 pos, Vec3 size, Kind kind, bool trigger,
                    bool gravity = false) {
    GameObject& o = w.create(name);
    o.transform().setPosition(pos);
    if (kind != Kind::Static) {
        auto& rb = o.addComponent<Rigidbody>();
        rb.isKinematic = kind == Kind::Kinematic;
        rb.useGravity = gravity;
    }
    auto& box = o.addComponent<BoxCollider>();
    box.size = size;
    box.isTrigger = trigger;
    o.addComponent<Recorder>();
    return o;
}

int count(const std::string& entry) { return int(std::count(g_events.begin(), g_events.end(), entry)); }

void step(World& w, int n = 1) {
    for (int i = 0; i < n; ++i) w.frame(World::kFixedStep);
}

class Physics : public ::testing::Test {
protected:
    void SetUp() override { g_events.clear(); }
};

}  // namespace

// --- pair rules ---------------------------------------------------------------------------------

struct PairCase {
    Kind a;
    bool triggerA;
    Kind b;
    bool triggerB;
    const char* events;  // "trigger", "contact" or "none"
};

class PairRules : public ::testing::TestWithParam<PairCase> {};

TEST_P(PairRules, SendTheEventsOfTheirMake) {
    const PairCase& pc = GetParam();
    g_events.clear();
    World w;
    makeBox(w, "A", {0, 0, 0}, {1, 1, 1}, pc.a, pc.triggerA);
    GameObject& b = makeBox(w, "B", {0.8f, 0, 0}, {1, 1, 1}, pc.b, pc.triggerB);
    step(w);
    const std::string e = pc.events;
    std::vector<std::string> expected;
    if (e == "trigger") expected = {"A triggerBegin B", "B triggerBegin A"};
    if (e == "contact") expected = {"A contactBegin B", "B contactBegin A"};
    EXPECT_EQ(g_events, expected);
    EXPECT_EQ(std::string(e == "none" ? "none" : e),
              std::string(
                  PhysicsWorld::pairEvents(pc.a, pc.triggerA, pc.b, pc.triggerB) == PhysicsWorld::PairEvents::Trigger
                      ? "trigger"
                  : PhysicsWorld::pairEvents(pc.a, pc.triggerA, pc.b, pc.triggerB) == PhysicsWorld::PairEvents::Solid
                      ? "contact"
                      : "none"));

    g_events.clear();
    b.transform().setPosition({50, 0, 0});
    step(w);
    expected.clear();
    if (e == "trigger") expected = {"A triggerEnd B", "B triggerEnd A"};
    if (e == "contact") expected = {"A contactEnd B", "B contactEnd A"};
    EXPECT_EQ(g_events, expected);
}

constexpr Kind S = Kind::Static, K = Kind::Kinematic, D = Kind::Dynamic;

INSTANTIATE_TEST_SUITE_P(EveryPairing, PairRules,
                         ::testing::Values(
                             // solid with solid: only a dynamic body makes a contact
                             PairCase{S, false, S, false, "none"}, PairCase{S, false, K, false, "none"},
                             PairCase{S, false, D, false, "contact"}, PairCase{K, false, S, false, "none"},
                             PairCase{K, false, K, false, "none"}, PairCase{K, false, D, false, "contact"},
                             PairCase{D, false, S, false, "contact"}, PairCase{D, false, K, false, "contact"},
                             PairCase{D, false, D, false, "contact"},
                             // a trigger on either side: any rigid body (kinematic counts) makes trigger events
                             PairCase{S, true, S, false, "none"}, PairCase{S, true, K, false, "trigger"},
                             PairCase{S, true, D, false, "trigger"}, PairCase{K, true, S, false, "trigger"},
                             PairCase{K, true, K, false, "trigger"}, PairCase{K, true, D, false, "trigger"},
                             PairCase{D, true, S, false, "trigger"}, PairCase{D, true, K, false, "trigger"},
                             PairCase{D, true, D, false, "trigger"}, PairCase{S, false, S, true, "none"},
                             PairCase{S, false, K, true, "trigger"}, PairCase{S, false, D, true, "trigger"},
                             PairCase{K, false, S, true, "trigger"}, PairCase{K, false, K, true, "trigger"},
                             PairCase{K, false, D, true, "trigger"}, PairCase{D, false, S, true, "trigger"},
                             PairCase{D, false, K, true, "trigger"}, PairCase{D, false, D, true, "trigger"},
                             PairCase{S, true, S, true, "none"}, PairCase{S, true, K, true, "trigger"},
                             PairCase{S, true, D, true, "trigger"}, PairCase{K, true, S, true, "trigger"},
                             PairCase{K, true, K, true, "trigger"}, PairCase{K, true, D, true, "trigger"},
                             PairCase{D, true, S, true, "trigger"}, PairCase{D, true, K, true, "trigger"},
                             PairCase{D, true, D, true, "trigger"}));

// --- sequences ------------------------------------------------------------------------------------

TEST_F(Physics, DroppedBoxBeginsOnceStaysWhileRestingAndEndsWhenLifted) {
    World w;
    makeBox(w, "Ground", {0, 0, 0}, {20, 1, 20}, S, false);
    GameObject& box = makeBox(w, "Box", {0, 3, 0}, {1, 1, 1}, D, false, true);
    int beganAt = -1;
    for (int i = 0; i < 100 && beganAt < 0; ++i) {
        step(w);
        if (count("Box contactBegin Ground")) beganAt = i;
    }
    ASSERT_GE(beganAt, 10);  // it fell for a while first
    EXPECT_EQ(count("Ground contactBegin Box"), 1);
    g_events.clear();
    step(w, 50);
    EXPECT_EQ(count("Box contactStay Ground"), 50);
    EXPECT_EQ(count("Ground contactStay Box"), 50);
    EXPECT_EQ(g_events.size(), 100u);
    EXPECT_NEAR(box.transform().position().y, 1.0f, 0.05f);  // resting on the ground's top face

    g_events.clear();
    box.transform().setPosition({0, 10, 0});
    step(w);
    // Events go pair by pair, the side created first (lower handle) first.
    EXPECT_EQ(g_events, (std::vector<std::string>{"Ground contactEnd Box", "Box contactEnd Ground"}));
}

// Collider records are reused: a static wall's record, freed, goes to the next collider, here a
// trigger on a moving body, which Bullet never holds. Moving it must not touch the wall's old
// Bullet object, and it still meets what it drives through.
TEST_F(Physics, ARecordFreedByAStaticSolidServesAMovingTriggerNext) {
    World w;
    GameObject& wall = makeBox(w, "Wall", {20, 0, 0}, {1, 1, 1}, S, false);
    step(w);
    w.destroy(wall);
    step(w);
    GameObject& mover = makeBox(w, "Mover", {-5, 0, 0}, {1, 1, 1}, K, true);
    makeBox(w, "Zone", {0, 0, 0}, {2, 2, 2}, S, true);
    for (float x = -5; x <= 0; x += 0.5f) {
        mover.transform().setPosition({x, 0, 0});
        step(w);
    }
    EXPECT_EQ(count("Mover triggerBegin Zone"), 1);
}

TEST_F(Physics, KinematicTriggerThroughStaticZoneBeginsThenEnds) {
    World w;
    makeBox(w, "Zone", {0, 0, 0}, {2, 2, 2}, S, true);
    GameObject& mover = makeBox(w, "Mover", {-5, 0, 0}, {1, 1, 1}, K, true);
    std::vector<float> beginX, endX;
    for (float x = -5; x <= 5; x += 0.25f) {
        mover.transform().setPosition({x, 0, 0});
        const size_t before = g_events.size();
        step(w);
        for (size_t i = before; i < g_events.size(); ++i) {
            if (g_events[i] == "Mover triggerBegin Zone") beginX.push_back(x);
            if (g_events[i] == "Mover triggerEnd Zone") endX.push_back(x);
        }
    }
    ASSERT_EQ(beginX.size(), 1u);
    ASSERT_EQ(endX.size(), 1u);
    EXPECT_NEAR(beginX[0], -1.5f, 0.26f);
    EXPECT_NEAR(endX[0], 1.75f, 0.26f);
    EXPECT_EQ(count("Zone triggerBegin Mover"), 1);
    EXPECT_EQ(count("Zone triggerEnd Mover"), 1);
    EXPECT_EQ(g_events.size(), 4u);
}

// Static colliders heaped on one another, many on one object and more on objects of their own,
// triggers among them: no two of them are ever collected as a pair or measured, so they send
// nothing to each other and a moving box meets each of them once.
TEST_F(Physics, OverlappingStaticCollidersAreNeverPairedWithEachOther) {
    World w;
    GameObject& heap = w.create("Heap");
    constexpr int kOnHeap = 400, kApart = 50;
    for (int i = 0; i < kOnHeap; ++i) {
        auto& c = heap.addComponent<BoxCollider>();
        c.center = {float(i % 7) * 0.1f, float(i % 5) * 0.1f, float(i % 3) * 0.1f};
        c.size = {3, 3, 3};
        c.isTrigger = i % 4 == 0;
    }
    heap.addComponent<Recorder>();
    for (int i = 0; i < kApart; ++i)
        makeBox(w, "Static" + std::to_string(i), {float(i % 5) * 0.2f, 0, 0}, {2, 2, 2}, S, i % 2 == 0);
    GameObject& mover = makeBox(w, "Mover", {-30, 0, 0}, {1, 1, 1}, K, true);

    step(w, 3);
    PhysicsWorld::PairCensus far = w.system<PhysicsWorld>().pairCensus();
    EXPECT_EQ(far.boxPairsMet, 0);
    EXPECT_EQ(far.triggerCandidates, 0);
    EXPECT_EQ(far.triggersMeasured, 0);
    EXPECT_EQ(far.broadphasePairs, 0);
    int touching = 0;
    for (auto& byA : far.touching)
        for (auto& byB : byA)
            for (int n : byB) touching += n;
    EXPECT_EQ(touching, 0);
    EXPECT_TRUE(g_events.empty());

    mover.transform().setPosition({0.3f, 0, 0});
    step(w);
    const PhysicsWorld::PairCensus inside = w.system<PhysicsWorld>().pairCensus();
    EXPECT_EQ(inside.triggerCandidates, kOnHeap + kApart);  // the mover with each static collider
    EXPECT_LE(inside.boxPairsMet, kOnHeap + kApart);
    EXPECT_EQ(inside.touching[2][0][1] + inside.touching[1][0][1], kOnHeap + kApart);
    ASSERT_FALSE(g_events.empty());
    for (const std::string& e : g_events) EXPECT_NE(e.find("Mover"), std::string::npos) << e;
    EXPECT_EQ(count("Heap triggerBegin Mover"), kOnHeap);
    EXPECT_EQ(count("Static1 triggerBegin Mover"), 1);
}

TEST_F(Physics, TogglingTriggerEndsSilentlyAndRestarts) {
    World w;
    makeBox(w, "Ground", {0, 0, 0}, {10, 1, 10}, S, false);
    GameObject& box = makeBox(w, "Box", {0, 0.98f, 0}, {1, 1, 1}, D, false);
    auto& pin = box.addComponent<Pin>();
    pin.at = {0, 0.98f, 0};
    step(w, 3);
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"Ground contactBegin Box", "Box contactBegin Ground", "Ground contactStay Box",
                                        "Box contactStay Ground", "Ground contactStay Box", "Box contactStay Ground"}));
    g_events.clear();
    pin.trigger = true;
    step(w, 2);
    EXPECT_EQ(g_events, (std::vector<std::string>{"Ground triggerBegin Box", "Box triggerBegin Ground"}));
    g_events.clear();
    pin.trigger = false;
    step(w);
    EXPECT_EQ(g_events, (std::vector<std::string>{"Ground contactBegin Box", "Box contactBegin Ground"}));
}

TEST_F(Physics, WritingTheSameFlagEveryTickSendsNothingNew) {
    World w;
    makeBox(w, "Zone", {0, 0, 0}, {4, 4, 4}, S, true);
    GameObject& box = makeBox(w, "Trailer", {0, 0, 0}, {1, 1, 1}, K, true);
    auto& pin = box.addComponent<Pin>();
    pin.trigger = true;  // written on every tick, never changed
    step(w, 20);
    EXPECT_EQ(g_events, (std::vector<std::string>{"Zone triggerBegin Trailer", "Trailer triggerBegin Zone"}));
}

TEST_F(Physics, DestroyingOrDisablingEndsPairsWithoutEvents) {
    World w;
    makeBox(w, "Ground", {0, 0, 0}, {10, 1, 10}, S, false);
    GameObject& a = makeBox(w, "A", {0, 0.98f, 0}, {1, 1, 1}, D, false);
    a.addComponent<Pin>().at = {0, 0.98f, 0};
    GameObject& b = makeBox(w, "B", {3, 0.98f, 0}, {1, 1, 1}, D, false);
    b.addComponent<Pin>().at = {3, 0.98f, 0};
    step(w);
    EXPECT_EQ(count("Ground contactBegin A"), 1);
    EXPECT_EQ(count("Ground contactBegin B"), 1);
    g_events.clear();

    w.destroy(a);  // takes effect at the end of the next frame; A still touches in its tick
    b.getComponent<BoxCollider>()->setEnabled(false);
    step(w);
    EXPECT_EQ(g_events, (std::vector<std::string>{"Ground contactStay A", "A contactStay Ground"}));
    g_events.clear();
    step(w, 3);
    EXPECT_EQ(count("Ground contactEnd A"), 0);
    EXPECT_EQ(count("Ground contactEnd B"), 0);
    EXPECT_EQ(count("B contactEnd Ground"), 0);
    EXPECT_EQ(g_events.size(), 0u);
    EXPECT_EQ(w.system<PhysicsWorld>().touchingPairCount(), 0);

    b.getComponent<BoxCollider>()->setEnabled(true);
    step(w);
    EXPECT_EQ(g_events, (std::vector<std::string>{"Ground contactBegin B", "B contactBegin Ground"}));
}

TEST_F(Physics, ColliderOnChildBelongsToAncestorBodyAndEventsReachBoth) {
    World w;
    makeBox(w, "Ground", {0, 0, 0}, {10, 1, 10}, S, false);
    GameObject& car = w.create("Car");
    car.transform().setPosition({0, 3, 0});
    car.addComponent<Rigidbody>();
    car.addComponent<Recorder>();
    GameObject& body = w.create("CarBody", &car);
    body.transform().setLocalPosition({0, -0.5f, 0});
    body.addComponent<BoxCollider>();
    body.addComponent<Recorder>();
    EXPECT_EQ(body.getComponent<BoxCollider>()->attachedRigidbody(), car.getComponent<Rigidbody>());

    for (int i = 0; i < 100 && !count("Car contactBegin Ground"); ++i) step(w);
    EXPECT_EQ(count("CarBody contactBegin Ground"), 1);
    EXPECT_EQ(count("Car contactBegin Ground"), 1);
    EXPECT_EQ(count("Ground contactBegin CarBody"), 1);
    // The child's box sits 0.5 below the body: the body rests 1.0 above the ground's top face.
    step(w, 30);
    EXPECT_NEAR(car.transform().position().y, 1.5f, 0.05f);
}

TEST_F(Physics, WritingTheTransformTeleportsAndKeepsVelocity) {
    World w;
    GameObject& o = makeBox(w, "Box", {0, 0, 0}, {1, 1, 1}, D, false, false);
    auto* rb = o.getComponent<Rigidbody>();
    rb->velocity = {1, 0, 0};
    step(w, 10);
    EXPECT_NEAR(o.transform().position().x, 0.2f, 1e-4f);
    o.transform().setPosition({10, 5, 0});
    step(w);
    EXPECT_NEAR(o.transform().position().x, 10.02f, 1e-4f);
    EXPECT_NEAR(o.transform().position().y, 5.0f, 1e-4f);
    EXPECT_NEAR(rb->velocity.x, 1.0f, 1e-4f);
}

TEST_F(Physics, LooseTrailerTumblesThenFreezesAsKinematicTrigger) {
    World w;
    makeBox(w, "Ground", {0, 0, 0}, {20, 1, 20}, S, false);
    GameObject& trailer = makeBox(w, "Trailer", {0, 4, 0}, {1, 1, 2}, K, true);
    step(w, 10);
    EXPECT_FLOAT_EQ(trailer.transform().position().y, 4.0f);  // kinematic: stays where written

    auto* rb = trailer.getComponent<Rigidbody>();
    auto* box = trailer.getComponent<BoxCollider>();
    box->isTrigger = false;
    rb->isKinematic = false;
    rb->useGravity = true;
    step(w, 100);  // two seconds
    EXPECT_NEAR(trailer.transform().position().y, 1.0f, 0.1f);
    EXPECT_EQ(count("Trailer contactBegin Ground"), 1);

    box->isTrigger = true;
    rb->isKinematic = true;
    rb->useGravity = false;
    const Vec3 frozen = trailer.transform().position();
    step(w, 20);
    EXPECT_TRUE(approxEqual(trailer.transform().position(), frozen));
    EXPECT_EQ(count("Trailer contactEnd Ground"), 0);  // switched to trigger: ended silently
    EXPECT_EQ(count("Trailer triggerBegin Ground"), 1);
}

// Bullet's manifolds change order as pairs come and go (boxes lifted off the ground and landing
// again, one after another): every step each touching pair still gives one event, in handle order.
TEST_F(Physics, SolidEventsComeOncePerPairInHandleOrderWhilePairsComeAndGo) {
    World w;
    makeBox(w, "Ground", {0, -0.5f, 0}, {40, 1, 40}, S, false);
    std::vector<GameObject*> boxes;
    for (int i = 0; i < 6; ++i)
        boxes.push_back(&makeBox(w, "B" + std::to_string(i), {2.0f * float(i), 0.5f, 0}, {1, 1, 1}, D, false, true));
    step(w, 5);
    int begins = 0, ends = 0;
    for (int s = 0; s < 270; ++s) {
        if (s % 20 == 0 && s < 240) {
            const int i = (s / 20 * 5) % 6;  // 0, 5, 4, 3, ...: every box in turn, out of order
            boxes[size_t(i)]->transform().setPosition({2.0f * float(i), 1.5f, 0});
        }
        g_events.clear();
        step(w);
        int last = -1;
        for (const std::string& e : g_events) {
            if (e.rfind("Ground ", 0) != 0) continue;
            const int box = e.back() - '0';
            EXPECT_GT(box, last) << "step " << s << ": " << e;
            last = box;
            begins += e.find("contactBegin") != std::string::npos;
            ends += e.find("contactEnd") != std::string::npos;
        }
    }
    EXPECT_GE(ends, 12);
    EXPECT_GE(begins, 12);
}

TEST_F(Physics, EventsArriveInHandleOrder) {
    World w;
    makeBox(w, "Zone", {0, 0, 0}, {10, 2, 10}, S, true);
    for (const char* n : {"P1", "P2", "P3"}) makeBox(w, n, {0, 0, 0}, {1, 1, 1}, K, false);
    step(w);
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"Zone triggerBegin P1", "P1 triggerBegin Zone", "Zone triggerBegin P2",
                                        "P2 triggerBegin Zone", "Zone triggerBegin P3", "P3 triggerBegin Zone"}));
}

// --- ray casts -----------------------------------------------------------------------------------

struct RayCase {
    const char* name;
    Vec3 origin;
    Vec3 direction;
    float length;
    const char* expected;  // "" for a miss
    float distance;
};

class Raycasts : public ::testing::TestWithParam<RayCase> {};

TEST_P(Raycasts, FindTheNearestHit) {
    const RayCase& rc = GetParam();
    World w;
    // Lane x=0: two boxes one behind the other.
    makeBox(w, "Near", {0, 0, 5}, {1, 1, 1}, S, false);
    makeBox(w, "Far", {0, 0, 10}, {1, 1, 1}, S, false);
    // Lane x=3: a trigger in front of a solid.
    makeBox(w, "Trigger", {3, 0, 3}, {1, 1, 1}, K, true);
    makeBox(w, "BehindTrigger", {3, 0, 8}, {1, 1, 1}, S, false);
    // Lane x=6: an ignored box in front of a solid.
    GameObject& ignored = makeBox(w, "Ignored", {6, 0, 4}, {1, 1, 1}, S, false);
    ignored.setLayer(w.layerFromName("Ignore Raycast"));
    makeBox(w, "BehindIgnored", {6, 0, 8}, {1, 1, 1}, S, false);
    // Lane x=9: the ray starts inside a box.
    makeBox(w, "Container", {9, 0, 0}, {2, 2, 2}, S, false);
    makeBox(w, "BeyondContainer", {9, 0, 6}, {1, 1, 1}, S, false);
    // Lane x=12: a sphere; lane x=15: a capsule lying along z; lane x=18: a box turned 45 degrees.
    GameObject& ball = w.create("Ball");
    ball.transform().setPosition({12, 0, 5});
    ball.addComponent<SphereCollider>().radius = 1.0f;
    GameObject& pill = w.create("Pill");
    pill.transform().setPosition({15, 0, 5});
    auto& cap = pill.addComponent<CapsuleCollider>();
    cap.radius = 0.5f;
    cap.height = 3.0f;
    cap.direction = 2;
    GameObject& turned = makeBox(w, "Turned", {18, 0, 5}, {1, 1, 1}, D, false);
    turned.transform().setRotation(Quat::angleAxis(45, Vec3::up()));
    w.system<PhysicsWorld>().syncTransforms();

    RaycastHit hit;
    const bool got = physics::raycast(rc.origin, rc.direction, rc.length, hit);
    const std::string expected = rc.expected;
    ASSERT_EQ(got, !expected.empty());
    if (!got) return;
    ASSERT_TRUE(hit.object);
    EXPECT_EQ(hit.object->name(), expected);
    EXPECT_NEAR(hit.distance, rc.distance, 1e-4f);
    EXPECT_TRUE(approxEqual(hit.point, rc.origin + rc.direction.normalized() * rc.distance, 1e-4f));
}

INSTANTIATE_TEST_SUITE_P(Table, Raycasts,
                         ::testing::Values(RayCase{"nearest", {0, 0, 0}, {0, 0, 1}, 100, "Near", 4.5f},
                                           RayCase{"nearestBackwards", {0, 0, 20}, {0, 0, -2}, 100, "Far", 9.5f},
                                           RayCase{"lengthLimit", {0, 0, 0}, {0, 0, 1}, 4.4f, "", 0},
                                           RayCase{"justLongEnough", {0, 0, 0}, {0, 0, 1}, 4.6f, "Near", 4.5f},
                                           RayCase{"triggerHit", {3, 0, 0}, {0, 0, 1}, 100, "Trigger", 2.5f},
                                           RayCase{"ignoredLayer", {6, 0, 0}, {0, 0, 1}, 100, "BehindIgnored", 7.5f},
                                           RayCase{"startInside", {9, 0, 0}, {0, 0, 1}, 100, "BeyondContainer", 5.5f},
                                           RayCase{"sphere", {12, 0, 0}, {0, 0, 1}, 100, "Ball", 4.0f},
                                           RayCase{"capsuleEnd", {15, 0, 0}, {0, 0, 1}, 100, "Pill", 3.5f},
                                           RayCase{"capsuleSide", {15, 5, 5}, {0, -1, 0}, 100, "Pill", 4.5f},
                                           RayCase{
                                               "turnedBox", {18, 0, 0}, {0, 0, 1}, 100, "Turned", 5.0f - 0.70710678f},
                                           RayCase{"downOnNothing", {30, 5, 0}, {0, -1, 0}, 100, "", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A row of boxes made in a scrambled order (the broadphase tree is deep and not in row order):
// rays along it from either end, and from inside it, meet the box nearest their origin, and
// two boxes met at the same distance give the one made first.
TEST_F(Physics, RaysAlongARowMeetTheNearestBoxWhateverTheTreeOrder) {
    World w;
    constexpr int kBoxes = 61;
    for (int k = 0; k < kBoxes; ++k) {
        const int i = (k * 37) % kBoxes;  // 37 and 61 share no factor: every place once
        makeBox(w, "Box" + std::to_string(i), {0, 0, 2.0f * float(i)}, {1, 1, 1}, S, false);
    }
    makeBox(w, "Left", {-0.25f, 5, 0}, {1, 1, 1}, S, false);  // side by side, faces level
    makeBox(w, "Right", {0.25f, 5, 0}, {1, 1, 1}, S, false);
    w.system<PhysicsWorld>().syncTransforms();
    struct Case {
        Vec3 origin, direction;
        const char* expected;
        float distance;
    };
    const Case cases[] = {
        {{0, 0, -10}, {0, 0, 1}, "Box0", 9.5f}, {{0, 0, 130}, {0, 0, -1}, "Box60", 9.5f},
        {{0, 0, 61}, {0, 0, 1}, "Box31", 0.5f}, {{0, 0, 61}, {0, 0, -1}, "Box30", 0.5f},
        {{0, 10, 0}, {0, -1, 0}, "Left", 4.5f},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        ASSERT_TRUE(physics::raycast(c.origin, c.direction, 200, hit)) << c.expected;
        ASSERT_TRUE(hit.object);
        EXPECT_EQ(hit.object->name(), c.expected);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f) << c.expected;
    }
}

TEST_F(Physics, RaycastLayerMaskAndTriggerOption) {
    World w;
    GameObject& zone = makeBox(w, "Zone", {0, 0, 3}, {1, 1, 1}, S, true);
    zone.setLayer(w.addLayer("Zones"));
    makeBox(w, "Wall", {0, 0, 8}, {1, 1, 1}, S, false);
    auto& pw = w.system<PhysicsWorld>();
    RaycastHit hit;
    ASSERT_TRUE(pw.raycast({0, 0, 0}, {0, 0, 1}, 100, hit));
    EXPECT_EQ(hit.object->name(), "Zone");
    ASSERT_TRUE(pw.raycast({0, 0, 0}, {0, 0, 1}, 100, hit, kDefaultRaycastLayers & ~(1u << zone.layer())));
    EXPECT_EQ(hit.object->name(), "Wall");
    RaycastOptions solidOnly;
    solidOnly.hitTriggers = false;
    ASSERT_TRUE(pw.raycast({0, 0, 0}, {0, 0, 1}, 100, hit, solidOnly));
    EXPECT_EQ(hit.object->name(), "Wall");
    EXPECT_TRUE(approxEqual(hit.normal, {0, 0, -1}));
}

TEST_F(Physics, RaysSeeBodiesWhereTheStepLeftThem) {
    World w;
    GameObject& box = makeBox(w, "Falling", {0, 10, 0}, {1, 1, 1}, D, false, true);
    step(w, 50);
    const float y = box.transform().position().y;
    ASSERT_LT(y, 6.0f);
    RaycastHit hit;
    ASSERT_TRUE(physics::raycast({0, 20, 0}, {0, -1, 0}, 100, hit));
    EXPECT_NEAR(hit.point.y, y + 0.5f, 1e-3f);
}

// --- bounds and wheels -------------------------------------------------------------------------

TEST_F(Physics, ColliderWorldBounds) {
    World w;
    GameObject& o = makeBox(w, "Box", {1, 2, 3}, {2, 4, 6}, S, false);
    w.system<PhysicsWorld>().syncTransforms();
    Vec3 lo, hi;
    ASSERT_TRUE(o.getComponent<BoxCollider>()->worldBounds(lo, hi));
    EXPECT_TRUE(approxEqual(lo, {0, 0, 0}));
    EXPECT_TRUE(approxEqual(hi, {2, 4, 6}));
    o.getComponent<BoxCollider>()->setEnabled(false);
    EXPECT_FALSE(o.getComponent<BoxCollider>()->worldBounds(lo, hi));
}

// Colliders whose own transforms are never written still follow what moves them: a static
// trigger zone carried by its parent object, and a trigger on a child of a falling body, moved
// along it by the step and then by hand.
TEST_F(Physics, CollidersFollowMovesFromAboveAndFromTheStep) {
    World w;
    makeBox(w, "Car", {10, 0, 0}, {1, 1, 1}, Kind::Kinematic, false);
    GameObject& holder = w.create("Holder");
    GameObject& zone = makeBox(w, "Zone", {0, 0, 0}, {2, 2, 2}, Kind::Static, true);
    zone.transform().setParent(&holder.transform());
    step(w, 2);
    EXPECT_EQ(count("Zone triggerBegin Car"), 0);
    holder.transform().setPosition({10, 0, 0});
    step(w);
    EXPECT_EQ(count("Zone triggerBegin Car"), 1);
    holder.transform().setPosition({20, 0, 0});
    step(w);
    EXPECT_EQ(count("Zone triggerEnd Car"), 1);

    GameObject& cart = makeBox(w, "Cart", {0, 50, 0}, {1, 1, 1}, Kind::Dynamic, false, true);
    GameObject& sensor = w.create("Sensor", &cart);
    sensor.transform().setLocalPosition({0, 0, 2});
    auto& sensorBox = sensor.addComponent<BoxCollider>();
    sensorBox.isTrigger = true;
    auto centreOf = [](const Collider& c) {
        Vec3 lo, hi;
        EXPECT_TRUE(c.worldBounds(lo, hi));
        return (lo + hi) * 0.5f;
    };
    step(w, 10);
    const Vec3 cartAt = cart.transform().position();
    EXPECT_LT(cartAt.y, 49.9f);  // falling: the step writes its pose every time
    EXPECT_TRUE(approxEqual(centreOf(sensorBox), cartAt + Vec3{0, 0, 2}, 1e-4f));
    step(w);
    sensor.transform().setLocalPosition({3, 0, 0});  // after a step moved it, before the next
    step(w);
    EXPECT_TRUE(approxEqual(centreOf(sensorBox), cart.transform().position() + Vec3{3, 0, 0}, 1e-4f));
}

TEST_F(Physics, WheelFindsGroundBelowItsMountAndRolls) {
    World w;
    makeBox(w, "Ground", {0, 0, 0}, {50, 1, 50}, S, false);
    GameObject& car = makeBox(w, "Car", {0, 1.2f, 0}, {2, 1, 4}, K, false);
    GameObject& wheelObject = w.create("Wheel", &car);
    wheelObject.transform().setLocalPosition({1, -0.4f, 1.5f});
    auto& wheel = wheelObject.addComponent<WheelCollider>();
    wheel.radius = 0.3f;
    wheel.suspensionDistance = 0.5f;
    step(w);

    Vec3 p;
    Quat q;
    wheel.getWorldPose(p, q);  // mount at y 0.8, ground top at 0.5: resting on it
    EXPECT_TRUE(wheel.isGrounded());
    EXPECT_TRUE(approxEqual(p, {1, 0.8f, 1.5f}, 1e-4f));

    car.transform().setPosition({0, 5, 0});
    step(w);
    wheel.getWorldPose(p, q);  // out of reach: hangs at full suspension travel
    EXPECT_FALSE(wheel.isGrounded());
    EXPECT_TRUE(approxEqual(p, {1, 4.1f, 1.5f}, 1e-4f));

    // A quarter turn of roll after moving forward a quarter of the circumference.
    car.transform().setPosition({0, 5, 0.25f * 2 * 3.14159265f * 0.3f});
    step(w);
    wheel.getWorldPose(p, q);
    const Vec3 spoke = q * Vec3::forward();
    EXPECT_TRUE(approxEqual(spoke, {0, -1, 0}, 1e-3f));
}

TEST_F(Physics, WheelSubstepSettingsAreStoredAndListed) {
    World w;
    auto& wheel = w.create("Wheel").addComponent<WheelCollider>();
    wheel.configureVehicleSubsteps(5.0f, 12, 15);
    EXPECT_EQ(wheel.speedThreshold, 5.0f);
    EXPECT_EQ(wheel.stepsBelowThreshold, 12);
    EXPECT_EQ(wheel.stepsAboveThreshold, 15);
    registerPhysicsTypes();
    const TypeInfo* info = TypeRegistry::instance().find("WheelCollider");
    ASSERT_NE(info, nullptr);
    EXPECT_NE(info->field("speedThreshold"), nullptr);
    EXPECT_NE(info->field("stepsBelowThreshold"), nullptr);
    EXPECT_NE(info->field("stepsAboveThreshold"), nullptr);
    for (const char* type : {"Rigidbody", "BoxCollider", "SphereCollider", "CapsuleCollider"})
        EXPECT_NE(TypeRegistry::instance().find(type), nullptr) << type;
    EXPECT_NE(TypeRegistry::instance().find("BoxCollider")->field("isTrigger"), nullptr);
    EXPECT_NE(TypeRegistry::instance().find("Rigidbody")->field("isKinematic"), nullptr);
}

struct CapsuleDrop {
    const char* name;
    int32_t direction;
    bool groundIsDynamicSide;  // the box is the moving one: the pair arrives the other way round
    float restY;
};

class CapsuleOnBox : public ::testing::TestWithParam<CapsuleDrop> {};

TEST_P(CapsuleOnBox, RestsOnTheFaceAndTouchesOnce) {
    const CapsuleDrop& cd = GetParam();
    g_events.clear();
    World w;
    GameObject& pill = w.create("Pill");
    pill.transform().setPosition({0, cd.groundIsDynamicSide ? 0.0f : 3.0f, 0});
    if (!cd.groundIsDynamicSide) pill.addComponent<Rigidbody>().freezeRotation = true;
    auto& cap = pill.addComponent<CapsuleCollider>();
    cap.radius = 0.3f;
    cap.height = 1.8f;
    cap.direction = cd.direction;
    pill.addComponent<Recorder>();
    GameObject& box = makeBox(w, "Box", {0, cd.groundIsDynamicSide ? 3.0f : -0.5f, 0}, {4, 1, 4},
                              cd.groundIsDynamicSide ? D : S, false, true);
    if (cd.groundIsDynamicSide) box.getComponent<Rigidbody>()->freezeRotation = true;
    step(w, 150);
    GameObject& moving = cd.groundIsDynamicSide ? box : pill;
    EXPECT_NEAR(moving.transform().position().y, cd.restY, 0.03f);
    EXPECT_EQ(count("Pill contactBegin Box"), 1);
    EXPECT_EQ(count("Box contactBegin Pill"), 1);
    EXPECT_EQ(count("Pill contactEnd Box"), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, CapsuleOnBox,
                         ::testing::Values(CapsuleDrop{"standing", 1, false, 0.9f},
                                           CapsuleDrop{"lying", 0, false, 0.3f},
                                           CapsuleDrop{"boxOnStandingCapsule", 1, true, 1.4f},
                                           CapsuleDrop{"boxOnLyingCapsule", 2, true, 0.8f}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- sleeping --------------------------------------------------------------------------------------

namespace {

// A box resting on a ground box, stepped until it sleeps.
struct RestingBox {
    World w;
    GameObject& ground;
    GameObject& box;
    PhysicsWorld& physics;
    RestingBox()
        : ground(makeBox(w, "Ground", {0, 0, 0}, {20, 1, 20}, S, false)),
          box(makeBox(w, "Box", {0, 1, 0}, {1, 1, 1}, D, false, true)),
          physics(w.system<PhysicsWorld>()) {
        for (int i = 0; i < 300 && !asleep(); ++i) step(w);
    }
    Rigidbody& rb() { return *box.getComponent<Rigidbody>(); }
    bool asleep() { return physics.isSleeping(rb()); }
};

}  // namespace


TEST_F(Physics, RestingBoxSleepsAndKeepsSendingContinueEveryStep) {
    RestingBox s;
    ASSERT_TRUE(s.asleep());
    const Vec3 rest = s.box.transform().position();
    EXPECT_NEAR(rest.y, 1.0f, 0.05f);
    g_events.clear();
    step(s.w, 100);
    EXPECT_EQ(count("Ground contactStay Box"), 100);
    EXPECT_EQ(count("Box contactStay Ground"), 100);
    EXPECT_EQ(g_events.size(), 200u);
    EXPECT_TRUE(s.asleep());
    EXPECT_EQ(s.box.transform().position(), rest);
    EXPECT_EQ(s.rb().velocity, Vec3{});
    EXPECT_EQ(s.physics.touchingPairCount(), 1);
}

struct WakeCase {
    const char* name;
    void (*poke)(RestingBox&);
    bool (*moved)(RestingBox&, Vec3 rest);  // what the woken box did in the next 20 steps
    const char* events;                     // the events of those steps that must appear
};

class WakingUp : public ::testing::TestWithParam<WakeCase> {};

TEST_P(WakingUp, SleepingBodyWakesAndMoves) {
    const WakeCase& wc = GetParam();
    g_events.clear();
    RestingBox s;
    ASSERT_TRUE(s.asleep());
    const Vec3 rest = s.box.transform().position();
    wc.poke(s);
    g_events.clear();
    step(s.w, 20);
    EXPECT_FALSE(s.asleep());
    EXPECT_TRUE(wc.moved(s, rest)) << s.box.transform().position().x << " " << s.box.transform().position().y;
    if (*wc.events) {
        EXPECT_GE(count(wc.events), 1) << wc.events;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WakingUp,
    ::testing::Values(WakeCase{"transformWrite",
                               [](RestingBox& s) {
                                   s.box.transform().setPosition({0, 3, 0});
                               },
                               [](RestingBox& s, Vec3) { return s.box.transform().position().y < 2.9f; },
                               "Box contactEnd Ground"},
                      WakeCase{"velocityWrite",
                               [](RestingBox& s) {
                                   s.rb().velocity = {2, 0, 0};
                               },
                               [](RestingBox& s, Vec3 rest) { return s.box.transform().position().x > rest.x + 0.3f; },
                               "Box contactStay Ground"},
                      WakeCase{"worldGravityTurned",
                               [](RestingBox& s) {
                                   s.physics.setGravity({0, 9.81f, 0});
                               },
                               [](RestingBox& s, Vec3 rest) { return s.box.transform().position().y > rest.y + 0.3f; },
                               "Box contactEnd Ground"},
                      WakeCase{"groundDisabledEndsSilently",
                               [](RestingBox& s) { s.ground.getComponent<BoxCollider>()->setEnabled(false); },
                               [](RestingBox& s, Vec3 rest) {
                                   return s.box.transform().position().y < rest.y - 0.3f &&
                                          count("Box contactEnd Ground") == 0;
                               },
                               ""},
                      WakeCase{"groundMovedAway",
                               [](RestingBox& s) {
                                   s.ground.transform().setPosition({0, -5, 0});
                               },
                               [](RestingBox& s, Vec3 rest) { return s.box.transform().position().y < rest.y - 0.3f; },
                               "Box contactEnd Ground"},
                      WakeCase{"awakeBodyLandsOnIt",
                               [](RestingBox& s) {
                                   GameObject& o = makeBox(s.w, "Dropped", {0.3f, 2.2f, 0}, {1, 1, 1}, D, false, true);
                                   o.getComponent<Rigidbody>()->velocity = {0, -3, 0};
                               },
                               [](RestingBox& s, Vec3 rest) { return count("Box contactBegin Dropped") == 1; },
                               "Dropped contactBegin Box"},
                      WakeCase{"kinematicPushesIt",
                               [](RestingBox& s) {
                                   GameObject& o = makeBox(s.w, "Pusher", {-1.2f, 1, 0}, {1, 1, 1}, K, false);
                                   struct Push : Component {
                                       void onPhysicsTick() override { transform().translate({0.05f, 0, 0}); }
                                   };
                                   o.addComponent<Push>();
                               },
                               [](RestingBox& s, Vec3 rest) { return s.box.transform().position().x > rest.x + 0.3f; },
                               "Box contactBegin Pusher"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Physics, SleepingBodyStillMeetsMovingTriggers) {
    RestingBox s;
    ASSERT_TRUE(s.asleep());
    GameObject& trailer = makeBox(s.w, "Trailer", {-4, 1, 0}, {1, 1, 1}, K, true);
    step(s.w, 150);  // the parked trailer falls asleep too
    ASSERT_TRUE(s.physics.isSleeping(*trailer.getComponent<Rigidbody>()));
    g_events.clear();
    for (int i = 0; i < 80; ++i) {
        trailer.transform().translate({0.1f, 0, 0});
        step(s.w);
    }
    EXPECT_EQ(count("Box triggerBegin Trailer"), 1);
    EXPECT_EQ(count("Box triggerEnd Trailer"), 1);
    EXPECT_EQ(count("Box contactStay Ground"), 80);  // a trigger passing does not disturb the rest
}

TEST_F(Physics, SteadyStepOfARestingSceneAllocatesNothing) {
    struct StayCounter : Component {
        int stays = 0;
        void onContactStay(const Contact&) override { ++stays; }
    };
    World w;
    GameObject& ground = w.create("Ground");
    ground.transform().setPosition({0, -0.5f, 0});
    ground.addComponent<BoxCollider>().size = {40, 1, 40};
    auto& counter = ground.addComponent<StayCounter>();
    GameObject& box = w.create("Box");
    box.transform().setPosition({0, 0.5f, 0});
    box.addComponent<Rigidbody>();
    box.addComponent<BoxCollider>();
    for (int i = 0; i < 3; ++i) {  // and a few people standing about
        GameObject& p = w.create("Person");
        p.transform().setPosition({3.0f + i, 0.9f, 0});
        p.addComponent<Rigidbody>().freezeRotation = true;
        auto& c = p.addComponent<CapsuleCollider>();
        c.radius = 0.3f;
        c.height = 1.8f;
    }
    auto& physics = w.system<PhysicsWorld>();
    step(w, 300);
    ASSERT_TRUE(physics.isSleeping(*box.getComponent<Rigidbody>()));
    counter.stays = 0;
    EXPECT_EQ(counting_allocator::during([&] {
                  for (int i = 0; i < 50; ++i) physics.physicsStep(World::kFixedStep);
              }),
              0);
    EXPECT_EQ(physics.touchingPairCount(), 4);
    EXPECT_EQ(counter.stays, 4 * 50);
}

// Steps the moving shape away from distance `from` to 2.6 in hundredths: at every distance the
// trigger touches exactly when the solid does, and the walk crosses from touching to apart.
// touches(distance, trigger) builds the pair afresh and tells whether it began.
template <class Touches>
void expectTriggerTouchesLikeSolidFrom(float from, Touches&& touches) {
    int touching = 0, apart = 0;
    for (float distance = from; distance < 2.6f; distance += 0.01f) {
        const bool solid = touches(distance, false);
        EXPECT_EQ(touches(distance, true), solid) << "at " << distance;
        (solid ? touching : apart)++;
    }
    EXPECT_GT(touching, 0);
    EXPECT_GT(apart, 0);
}

// --- trigger boxes ---------------------------------------------------------------------------------

struct BoxPose {
    const char* name;
    Vec3 eulerA, eulerB;  // the fixed box and the moving one
    Vec3 direction;       // the moving box steps away from the fixed one along this
};

class TriggerBoxes : public ::testing::TestWithParam<BoxPose> {};

// A trigger box touches another box exactly where a solid box in the same place would.
TEST_P(TriggerBoxes, TouchWhereSolidBoxesTouch) {
    const BoxPose& bp = GetParam();
    auto touches = [&](float distance, bool trigger) {
        g_events.clear();
        World w;
        GameObject& a = makeBox(w, "A", {0, 0, 0}, {1, 1.5f, 2}, S, false);
        a.transform().setRotation(Quat::fromEuler(bp.eulerA));
        GameObject& b = makeBox(w, "B", bp.direction.normalized() * distance, {1.2f, 0.8f, 1}, trigger ? K : D,
                                trigger);
        b.transform().setRotation(Quat::fromEuler(bp.eulerB));
        step(w);
        return count(trigger ? "B triggerBegin A" : "B contactBegin A") == 1;
    };
    expectTriggerTouchesLikeSolidFrom(0.533f, touches);
}

INSTANTIATE_TEST_SUITE_P(Table, TriggerBoxes,
                         ::testing::Values(BoxPose{"alignedSideBySide", {0, 0, 0}, {0, 0, 0}, {1, 0, 0}},
                                           BoxPose{"cornerToFace", {0, 0, 0}, {0, 45, 0}, {1, 0, 0}},
                                           BoxPose{"cornerToCorner", {0, 30, 0}, {20, 45, 10}, {1, 0.2f, 0.3f}},
                                           BoxPose{"edgeAcrossEdge", {0, 45, 0}, {45, 0, 0}, {1, 1, 0}},
                                           BoxPose{"tiltedAbove", {10, 0, 5}, {35, 60, 20}, {0.3f, 1, -0.2f}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Physics, TriggerBoxOnTheGroundGetsTheGroundsNormal) {
    for (bool trigger : {false, true}) {
        World w;
        makeBox(w, "Ground", {0, -0.5f, 0}, {20, 1, 20}, S, false);
        GameObject& box = makeBox(w, "Box", {0, 0.49f, 0}, {1.8f, 1, 2.5f}, trigger ? K : D, trigger);
        step(w);
        const Vec3 normal = box.getComponent<Recorder>()->lastBegin.normal;
        EXPECT_TRUE(approxEqual(normal, {0, 1, 0}, 1e-4f))
            << (trigger ? "trigger " : "solid ") << normal.x << " " << normal.y << " " << normal.z;
    }
}

// --- trigger spheres and capsules ------------------------------------------------------------------

struct RoundPose {
    const char* name;
    bool capsuleA, capsuleB;  // else a sphere
    Vec3 eulerA, eulerB;
    Vec3 direction;  // B steps away from A along this
};

class TriggerRounds : public ::testing::TestWithParam<RoundPose> {};

// A trigger sphere or capsule touches another sphere or capsule exactly where a solid one in the
// same place would (the solid pair is Bullet's own test).
TEST_P(TriggerRounds, TouchWhereSolidShapesTouch) {
    const RoundPose& rp = GetParam();
    auto addShape = [](GameObject& o, bool capsule, float radius, bool trigger) {
        if (capsule) {
            auto& c = o.addComponent<CapsuleCollider>();
            c.radius = radius;
            c.height = 1.8f;
            c.center = {0, 0.1f, 0};
            c.isTrigger = trigger;
        } else {
            auto& c = o.addComponent<SphereCollider>();
            c.radius = radius;
            c.center = {0, 0.1f, 0};
            c.isTrigger = trigger;
        }
        o.addComponent<Recorder>();
    };
    auto touches = [&](float distance, bool trigger) {
        g_events.clear();
        World w;
        GameObject& a = w.create("A");
        a.transform().setRotation(Quat::fromEuler(rp.eulerA));
        addShape(a, rp.capsuleA, 0.35f, false);
        GameObject& b = w.create("B");
        b.transform().setPosition(rp.direction.normalized() * distance);
        b.transform().setRotation(Quat::fromEuler(rp.eulerB));
        auto& rb = b.addComponent<Rigidbody>();
        rb.isKinematic = trigger;
        rb.useGravity = false;
        addShape(b, rp.capsuleB, 0.6f, trigger);
        step(w);
        return count(trigger ? "B triggerBegin A" : "B contactBegin A") == 1;
    };
    expectTriggerTouchesLikeSolidFrom(0.0f, touches);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TriggerRounds,
    ::testing::Values(RoundPose{"sphereSphere", false, false, {0, 0, 0}, {0, 0, 0}, {1, 0.3f, 0}},
                      RoundPose{"sphereBesideCapsule", true, false, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}},
                      RoundPose{"sphereOverCapsuleEnd", true, false, {20, 0, 10}, {0, 0, 0}, {0.2f, 1, 0.1f}},
                      RoundPose{"capsuleBesideSphere", false, true, {0, 0, 0}, {0, 0, 30}, {1, 0.2f, 0}},
                      RoundPose{"parallelCapsules", true, true, {0, 0, 0}, {0, 0, 0}, {1, 0, 0.5f}},
                      RoundPose{"crossedCapsules", true, true, {90, 0, 0}, {0, 0, 90}, {0.3f, 1, 0.2f}},
                      RoundPose{"capsulesEndToEnd", true, true, {0, 0, 0}, {10, 0, 0}, {0, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Riders on one trailer: two trigger capsules carried together (turning and moving) keep
// touching without new events, also after one shifts a little on its seat; when one leaves,
// the end arrives at once and its point is where the trailer had carried them last.
TEST_F(Physics, TriggersCarriedTogetherStayTouchingAndEndWhereTheyPart) {
    World w;
    auto rider = [&w](const std::string& name) -> GameObject& {
        GameObject& o = w.create(name);
        auto& rb = o.addComponent<Rigidbody>();
        rb.useGravity = false;
        auto& cap = o.addComponent<CapsuleCollider>();
        cap.radius = 0.3f;
        cap.height = 1.6f;
        cap.isTrigger = true;
        o.addComponent<Recorder>();
        return o;
    };
    GameObject& a = rider("A");
    GameObject& b = rider("B");
    Vec3 trailer{};
    Quat heading = Quat::identity();
    int tick = 0;
    // Capsules of radius 0.3 side by side: they touch while their axes are under 0.6 apart.
    auto carry = [&](int steps, float gap) {
        for (int i = 0; i < steps; ++i, ++tick) {
            trailer = Vec3{0.13f * float(tick), 0, 0.05f * float(tick)};
            heading = Quat::angleAxis(1.5f * float(tick), {0, 1, 0});
            a.transform().setPositionAndRotation(trailer + heading * Vec3{0, 0.8f, 0}, heading);
            b.transform().setPositionAndRotation(trailer + heading * Vec3{gap, 0.8f, 0}, heading);
            a.getComponent<Rigidbody>()->velocity = {};
            b.getComponent<Rigidbody>()->velocity = {};
            step(w);
        }
    };
    carry(40, 0.5f);
    EXPECT_EQ(count("A triggerBegin B"), 1);
    EXPECT_EQ(count("B triggerBegin A"), 1);
    carry(1, 0.59f);  // shifted on its seat, still touching
    carry(30, 0.59f);
    EXPECT_EQ(count("A triggerEnd B"), 0);
    EXPECT_EQ(count("A triggerBegin B"), 1);
    const Vec3 lastTrailer = trailer;
    const Quat lastHeading = heading;
    carry(1, 0.7f);
    ASSERT_EQ(count("A triggerEnd B"), 1);
    EXPECT_EQ(count("B triggerEnd A"), 1);
    const Vec3 endPoint = a.getComponent<Recorder>()->lastEnd.point;
    // The point of the last touching step lies between the two axes, at some height along them.
    const Vec3 between = lastTrailer + lastHeading * Vec3{0.295f, 0.8f, 0};
    EXPECT_LT(std::hypot(endPoint.x - between.x, endPoint.z - between.z), 0.05f);
    EXPECT_NEAR(endPoint.y, 0.8f, 0.51f);
}

// Riders drifting apart and together on a turning trailer (not carried rigidly): every step
// answers as a fresh measurement would, and a pair that parts ends at the point where it
// touched the step before.
TEST_F(Physics, TriggersDriftingOnATrailerAnswerEveryStepAndEndWhereTheyLastTouched) {
    World w;
    auto rider = [&w](const std::string& name) -> GameObject& {
        GameObject& o = w.create(name);
        auto& rb = o.addComponent<Rigidbody>();
        rb.useGravity = false;
        auto& cap = o.addComponent<CapsuleCollider>();
        cap.radius = 0.3f;
        cap.height = 1.6f;
        cap.isTrigger = true;
        o.addComponent<Recorder>();
        return o;
    };
    GameObject& a = rider("A");
    GameObject& b = rider("B");
    // Upright capsules of radius 0.3 touch while their axes are within 0.61 (the round pairs'
    // margin); the axes swing between 0.533 and 0.693 apart, at most 0.004 a step.
    auto apart = [](int tick) { return 0.613f + 0.08f * std::sin(0.05f * float(tick)); };
    int begins = 0, ends = 0, checkedEnds = 0;
    bool touching = false;
    Vec3 lastTrailer{};
    Quat lastHeading = Quat::identity();
    for (int tick = 0; tick < 600; ++tick) {
        const Vec3 trailer{0.13f * float(tick), 0, 0.05f * float(tick)};
        const Quat heading = Quat::angleAxis(1.5f * float(tick), {0, 1, 0});
        const float gap = apart(tick);
        a.transform().setPositionAndRotation(trailer + heading * Vec3{0, 0.8f, 0}, heading);
        b.transform().setPositionAndRotation(trailer + heading * Vec3{gap, 0.8f, 0}, heading);
        a.getComponent<Rigidbody>()->velocity = {};
        b.getComponent<Rigidbody>()->velocity = {};
        step(w);
        ASSERT_GT(std::fabs(gap - 0.61f), 1e-4f) << "a step too near the edge to tell";
        const bool now = gap <= 0.61f;
        if (now && !touching) ++begins;
        if (!now && touching) {
            ++ends;
            ASSERT_EQ(count("A triggerEnd B"), ends) << "tick " << tick;
            // The point of the step before lies midway between the axes as they were then.
            const Vec3 endPoint = a.getComponent<Recorder>()->lastEnd.point;
            const Vec3 between = lastTrailer + lastHeading * Vec3{0.5f * apart(tick - 1), 0.8f, 0};
            EXPECT_LT(std::hypot(endPoint.x - between.x, endPoint.z - between.z), 5e-4f) << "tick " << tick;
            ++checkedEnds;
        }
        touching = now;
        ASSERT_EQ(count("A triggerBegin B"), begins) << "tick " << tick;
        ASSERT_EQ(count("B triggerBegin A"), begins) << "tick " << tick;
        ASSERT_EQ(count("A triggerEnd B"), ends) << "tick " << tick;
        ASSERT_EQ(count("B triggerEnd A"), ends) << "tick " << tick;
        lastTrailer = trailer;
        lastHeading = heading;
    }
    EXPECT_GE(checkedEnds, 3);
}

// --- bodies without solids -------------------------------------------------------------------------

// A body whose colliders are all triggers is stepped outside Bullet: it must fall, slow down and
// go to sleep exactly as a body with a solid collider does where nothing touches it.
TEST_F(Physics, BodyWithOnlyTriggersMovesAndSleepsLikeOneWithASolid) {
    World w;
    auto body = [&w](const std::string& name, bool trigger, Vec3 at) -> Rigidbody& {
        GameObject& o = w.create(name);
        o.transform().setPosition(at);
        auto& rb = o.addComponent<Rigidbody>();
        rb.drag = 0.8f;
        rb.velocity = {3, 4, -1};
        auto& s = o.addComponent<SphereCollider>();
        s.isTrigger = trigger;
        return rb;
    };
    Rigidbody& solid = body("Solid", false, {0, 100, 0});
    Rigidbody& loose = body("Loose", true, {50, 100, 0});
    for (int i = 0; i < 40; ++i) {
        step(w);
        const Vec3 offset = loose.transform().position() - solid.transform().position();
        ASSERT_TRUE(approxEqual(offset, {50, 0, 0}, 1e-3f)) << "step " << i;
        ASSERT_TRUE(approxEqual(loose.velocity, solid.velocity, 1e-4f)) << "step " << i;
    }
    EXPECT_LT(solid.velocity.y, 0.0f);  // falling

    // Without gravity and at rest, both sleep after two still seconds and read no velocity.
    auto& physics = w.system<PhysicsWorld>();
    for (Rigidbody* rb : {&solid, &loose}) {
        rb->useGravity = false;
        rb->velocity = {};
    }
    step(w, 50);
    EXPECT_FALSE(physics.isSleeping(loose));
    step(w, 100);
    EXPECT_TRUE(physics.isSleeping(solid));
    EXPECT_TRUE(physics.isSleeping(loose));
    EXPECT_EQ(loose.velocity, Vec3{});
    loose.velocity = {1, 0, 0};  // a write wakes it
    step(w);
    EXPECT_FALSE(physics.isSleeping(loose));
    EXPECT_GT(loose.transform().position().x, 50.0f);
}

// A rider held in its seat by position writes keeps the slow drift it boarded with: a drift too
// slow to change a float of the pose leaves the written pose exactly as written, turn included,
// and the velocity as it was; a faster one still moves the body.
TEST_F(Physics, BodyWithOnlyTriggersKeepsAWrittenPoseItsDriftCannotChange) {
    World w;
    GameObject& o = w.create("Rider");
    auto& rb = o.addComponent<Rigidbody>();
    rb.useGravity = false;
    auto& s = o.addComponent<SphereCollider>();
    s.isTrigger = true;
    rb.velocity = {1e-6f, 0, -2e-6f};
    const Quat turn = Quat::fromEuler({0, 37.3f, 0});
    for (int i = 0; i < 30; ++i) {
        const Vec3 seat{20.0f + 0.1f * float(i), 1.2f, -20.0f};
        o.transform().setPositionAndRotation(seat, turn);
        const Quat written = o.transform().rotation();
        step(w);
        ASSERT_EQ(o.transform().position(), seat) << "step " << i;
        ASSERT_EQ(o.transform().rotation(), written) << "step " << i;
        ASSERT_EQ(rb.velocity, (Vec3{1e-6f, 0, -2e-6f})) << "step " << i;
    }
    rb.velocity = {0.5f, 0, 0};
    step(w);
    EXPECT_NEAR(o.transform().position().x, 20.0f + 0.1f * 29 + 0.01f, 1e-4f);
}

// A trailer in a train is a kinematic body with a trigger box and no solid, moved by position:
// what it meets is given the velocity of that move.
TEST_F(Physics, KinematicBodyWithoutSolidsCarriesTheVelocityOfItsMove) {
    World w;
    makeBox(w, "Zone", {3, 0, 0}, {1, 1, 1}, S, true);
    GameObject& trailer = makeBox(w, "Trailer", {0, 0, 0}, {1, 1, 1}, K, true);
    for (int i = 1; i <= 40 && count("Trailer triggerBegin Zone") == 0; ++i) {
        trailer.transform().setPosition({0.08f * float(i), 0, 0});  // 4 units a second
        step(w);
    }
    ASSERT_EQ(count("Trailer triggerBegin Zone"), 1);
    const Vec3 relative = trailer.getComponent<Recorder>()->lastBegin.relativeVelocity;
    EXPECT_TRUE(approxEqual(relative, {4, 0, 0}, 1e-2f)) << relative.x;
}

// Rays meet triggers, which are not in Bullet's trees, where the step left them, also one added
// since the last step.
TEST_F(Physics, RaysMeetTriggersAddedSinceTheLastStep) {
    World w;
    makeBox(w, "Far", {0, 0, 10}, {1, 1, 1}, S, false);
    step(w);
    makeBox(w, "Near", {0, 0, 5}, {1, 1, 1}, K, true);
    RaycastHit hit;
    auto& physics = w.system<PhysicsWorld>();
    ASSERT_TRUE(physics.raycast({0, 0, 0}, {0, 0, 1}, 20, hit));
    EXPECT_EQ(hit.object->name(), "Near");
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    RaycastOptions solidsOnly;
    solidsOnly.hitTriggers = false;
    ASSERT_TRUE(physics.raycast({0, 0, 0}, {0, 0, 1}, 20, hit, solidsOnly));
    EXPECT_EQ(hit.object->name(), "Far");

    // A wide trigger whose box begins far to the left of a ray along z, and a ray going left.
    makeBox(w, "Wide", {0, 0, -8}, {20, 1, 1}, S, true);
    step(w);
    ASSERT_TRUE(physics.raycast({9, 0, -12}, {0, 0, 1}, 10, hit));
    EXPECT_EQ(hit.object->name(), "Wide");
    ASSERT_TRUE(physics.raycast({30, 0, 5}, {-1, 0, 0}, 40, hit));
    EXPECT_EQ(hit.object->name(), "Near");
    EXPECT_NEAR(hit.distance, 29.5f, 1e-4f);
}

// Contact events go only to components whose type listens for them, also when the listening is
// done by a base type of theirs.
TEST_F(Physics, ContactEventsReachListenersAlsoThroughTheirBaseTypes) {
    struct Listener : Component {
        int begins = 0, stays = 0;
        void onTriggerBegin(const Contact&) override { ++begins; }
        void onContactStay(const Contact&) override { ++stays; }
    };
    struct Inheritor : Listener {};
    struct Deaf : Component {
        int frames = 0;
        void onFrame() override { ++frames; }
    };
    World w;
    makeBox(w, "Ground", {0, -0.5f, 0}, {10, 1, 10}, S, false);
    GameObject& box = makeBox(w, "Box", {0, 0.5f, 0}, {1, 1, 1}, D, false, true);
    auto& heir = box.addComponent<Inheritor>();
    auto& deaf = box.addComponent<Deaf>();
    makeBox(w, "Zone", {0, 0.5f, 0}, {3, 3, 3}, S, true);
    step(w, 5);
    EXPECT_EQ(heir.begins, 1);
    EXPECT_EQ(heir.stays, 4);                      // every step after the one it began in
    EXPECT_EQ(count("Box triggerBegin Zone"), 1);  // the recorder still hears it too
    EXPECT_EQ(deaf.frames, 5);
}

// Trigger pairs whose colliders keep still relative to each other are not measured again; these
// are the ways their answer must still change: a collider that changes size, and one that creeps
// away by less than a measuring tolerance a step.
TEST_F(Physics, TriggerPairsStandingStillStillNoticeResizingAndCreeping) {
    World w;
    auto ball = [&w](const std::string& name, Vec3 at, float radius) -> SphereCollider& {
        GameObject& o = w.create(name);
        o.transform().setPosition(at);
        auto& rb = o.addComponent<Rigidbody>();
        rb.isKinematic = true;
        auto& s = o.addComponent<SphereCollider>();
        s.isTrigger = true;
        s.radius = radius;
        o.addComponent<Recorder>();
        return s;
    };
    // Corner to corner, so that their boxes still overlap when they no longer touch.
    SphereCollider& a = ball("A", {0, 0, 0}, 0.5f);
    SphereCollider& b = ball("B", {0.6f, 0.6f, 0}, 0.5f);
    step(w, 3);
    EXPECT_EQ(count("A triggerBegin B"), 1);
    a.radius = 0.3f;  // centres 0.85 apart, radii 0.8
    step(w);
    EXPECT_EQ(count("A triggerEnd B"), 1);
    a.radius = 0.5f;
    step(w);
    EXPECT_EQ(count("A triggerBegin B"), 2);

    // B creeps away 0.00005 a step: the pair ends once the centres are 1 apart (x 0.8), 4000
    // steps later, not never.
    int steps = 0;
    while (count("A triggerEnd B") < 2 && steps < 8000) {
        b.transform().setPosition({0.6f + 0.00005f * float(++steps), 0.6f, 0});
        step(w);
    }
    EXPECT_EQ(count("A triggerEnd B"), 2);
    EXPECT_NEAR(float(steps), 4000.0f, 40.0f);
}
