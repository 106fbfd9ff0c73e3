// Gates (a pair of gate zones and a hold zone) and the barrier that cuts trains.
#include <gtest/gtest.h>

#include <cmath>

#include "game/fixtures.h"
#include "level/barrier_hold.h"
#include "level/barrier_trigger.h"
#include "platform/anim/anim.h"
#include "platform/audio/audio.h"
#include "platform/core/contact.h"
#include "platform/core/trace.h"
#include "platform/render/effects.h"
#include "train/enemy_actions.h"
#include "train/multy_barrier.h"
#include "train/train_fixture.h"

using namespace convoy;
using namespace game;

namespace {

// The tags that gates, hold zones and the barrier are given as cars. No trailer tag is listed, so
// reactions to a tag such as "PlayerTrailer" have to be worked out from these names.
const char* const kCarTags[] = {"Player", "William", "Ashley", "Joshua", "Madison"};

// A gate across the z axis: the front zone at z = 0, the back zone at z = 4 (partners), and
// a hold zone at z = -6 that shuts the front zone. The player's car waits at z = -30.
struct Gate : ::testing::Test {
    gametest::FreshStore store;
    gametest::ShippedSounds sounds;
    World w;
    GameObject* car = nullptr;
    BarrierTrigger* front = nullptr;
    BarrierTrigger* back = nullptr;
    BarrierHold* hold = nullptr;
    Animator* anim = nullptr;

    void SetUp() override {
        w.registerScene("Gate", [](World& w) {
            gametest::addCars(w).transform().setPosition({0, 0, -30});
            w.create("GameManager").addComponent<GameManager>();
            GameObject& gate = w.create("Gate");
            gate.addComponent<Animator>();
            gate.addComponent<AudioSource>().clip = "gas";
            auto zone = [&](const char* name, float z) -> GameObject& {
                GameObject& o = w.create(name, &gate);
                o.transform().setPosition({0, 0, z});
                auto& box = o.addComponent<BoxCollider>();
                box.isTrigger = true;
                box.size = {4, 2, 1};
                return o;
            };
            GameObject& f = zone("FrontZone", 0);
            GameObject& b = zone("BackZone", 4);
            GameObject& h = zone("HoldZone", -6);
            // The effects are kept from playing on their own, so a playing one means that a gate
            // started it.
            auto smoke = [&](const char* name) {
                auto& ps = w.create(name, &gate).addComponent<ParticleSystem>();
                ps.playOnAwake = false;
                return &ps;
            };
            ParticleSystem* s1 = smoke("Smoke1");
            ParticleSystem* s2 = smoke("Smoke2");
            // Both zones have to exist before this loop, because each one holds the other as its
            // partner. They share the two smoke effects and the gate's sound, so a pass through
            // either zone drives the same effects.
            for (auto [self, partner] : {std::pair{&f, &b}, std::pair{&b, &f}}) {
                auto& t = self->addComponent<BarrierTrigger>();
                for (const char* tag : kCarTags) t.enemyNames.add(tag);
                t.backTrigger = partner->ref();
                t.smokeFx1 = s1;
                t.smokeFx2 = s2;
                t.gasSound = gate.getComponent<AudioSource>();
            }
            auto& hz = h.addComponent<BarrierHold>();
            for (const char* tag : kCarTags) hz.enemyNames.add(tag);
            hz.frontTrigger = f.ref();
        });
        ASSERT_TRUE(w.loadScene("Gate"));
        car = w.find("PlayerCar");
        front = w.find("FrontZone")->getComponent<BarrierTrigger>();
        back = w.find("BackZone")->getComponent<BarrierTrigger>();
        hold = w.find("HoldZone")->getComponent<BarrierHold>();
        anim = w.find("Gate")->getComponent<Animator>();
        frames(1.5f);  // past the zones' opening cool-down
    }
    // Runs whole frames of 0.02 seconds, rounded to the nearest count: 1.5 is 75 frames and 0.34
    // is 17.
    void frames(float seconds) {
        for (int i = 0, n = int(std::lround(seconds / 0.02f)); i < n; ++i) w.frame(0.02f);
    }
    // Places the object directly and runs one frame so that the world notices the new contact.
    // That frame counts as 0.02 seconds in the timings of the tests below.
    void put(GameObject& o, float z) {
        o.transform().setPosition({0, 0, z});
        w.frame(0.02f);
    }
    BoxCollider& box(BarrierTrigger* zone) { return *zone->gameObject().getComponent<BoxCollider>(); }
    // New bodies are parked at z = -40, behind the waiting car and clear of every zone, so making
    // one sets nothing off. Whether a zone reacts to it then rests on the tag.
    GameObject& other(const std::string& name, const std::string& tag) {
        GameObject& o = w.create(name);
        o.setTag(tag);
        o.transform().setPosition({0, 0, -40});
        gametest::makeCarBody(o);
        return o;
    }
    ParticleSystem& smoke() { return *front->smokeFx1; }
};

}  // namespace

TEST_F(Gate, ACarSetsTheGateOffAfterADelayAndShutsThePartnerForASecond) {
    Trace::instance().captureToMemory();
    put(*car, 0);
    EXPECT_LT(front->hitCountdownTimer, 0.03f);
    EXPECT_LT(back->hitCountdownTimer, 0.03f);
    EXPECT_FALSE(box(back).enabled()) << "the partner is shut at once";
    EXPECT_FALSE(anim->isTriggerSet("Contact")) << "the gate moves only after the delay";
    EXPECT_FALSE(smoke().isPlaying());
    frames(0.16f);
    EXPECT_FALSE(anim->isTriggerSet("Contact"));
    put(*car, 4);  // driving on through the back zone, shut for now
    frames(0.34f);
    EXPECT_TRUE(anim->isTriggerSet("Contact"));
    EXPECT_TRUE(smoke().isPlaying());
    EXPECT_TRUE(front->smokeFx2->isPlaying());
    EXPECT_TRUE(front->gasSound->isPlaying());
    anim->resetTrigger("Contact");
    put(*car, 30);  // gone before the back zone opens again
    frames(0.5f);   // just over a second after the entry
    EXPECT_TRUE(box(back).enabled());
    EXPECT_FALSE(smoke().isPlaying());
    EXPECT_FALSE(front->gasSound->isPlaying());
    frames(0.6f);
    EXPECT_FALSE(anim->isTriggerSet("Contact")) << "one pass sets the gate off once";
    const std::string trace = Trace::instance().captured();
    Trace::instance().close();
    EXPECT_NE(trace.find(R"("type":"gate","name":"Gate","open":true,"car":"Player")"), std::string::npos) << trace;
    EXPECT_NE(trace.find(R"("type":"gate","name":"Gate","open":false)"), std::string::npos) << trace;
}

struct ReentryCase {
    const char* name;
    const char* tag;  // what drives in the second time
    float after;      // seconds after the first entry
    bool reacts;
};

class GateReentry : public Gate, public ::testing::WithParamInterface<ReentryCase> {};

TEST_P(GateReentry, TheOneSecondRule) {
    const ReentryCase c = GetParam();
    GameObject& second = std::string(c.tag) == "Player" ? *car : other("Second", c.tag);
    put(*car, 0);
    put(*car, -30);
    frames(c.after - 0.04f);
    anim->resetTrigger("Contact");  // the first entry's gate move has come by now
    const float before = front->hitCountdownTimer;
    put(second, 0);
    frames(0.6f);
    EXPECT_EQ(anim->isTriggerSet("Contact"), c.reacts);
    if (c.reacts) EXPECT_LT(front->hitCountdownTimer, 0.7f);
    else EXPECT_GT(front->hitCountdownTimer, before + 0.5f) << "the cool-down was not restarted";
}

INSTANTIATE_TEST_SUITE_P(Table, GateReentry,
                         ::testing::Values(ReentryCase{"sameCarWithinASecond", "Player", 0.6f, false},
                                           ReentryCase{"rivalWithinASecond", "Ashley", 0.6f, false},
                                           ReentryCase{"sameCarAfterASecond", "Player", 1.3f, true},
                                           ReentryCase{"rivalAfterASecond", "Madison", 1.3f, true},
                                           ReentryCase{"trailerAfterASecond", "PlayerTrailer", 1.3f, false},
                                           ReentryCase{"personAfterASecond", "Person", 1.3f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// `shuts` covers the cars and their own trailers. A loose trailer, a person and a tag that merely
// begins like a trailer's are the near misses that must leave the zone open.
struct HoldCase {
    const char* name;
    const char* tag;
    bool shuts;
};

class GateHold : public Gate, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(GateHold, ACarOrItsTrailerShutsTheGateZoneForFourSeconds) {
    const HoldCase c = GetParam();
    // Even the "Player" row uses a new body and not the scene's car, so the row tests the tag
    // alone.
    GameObject& o = other("Visitor", c.tag);
    put(o, -6);
    EXPECT_EQ(box(front).enabled(), !c.shuts);
    // With the frame spent on entering, this check comes at about 3.92 seconds and the next at
    // 4.12, on either side of the four-second mark.
    frames(3.9f);
    EXPECT_EQ(box(front).enabled(), !c.shuts);
    frames(0.2f);
    EXPECT_TRUE(box(front).enabled());
}

INSTANTIATE_TEST_SUITE_P(Table, GateHold,
                         ::testing::Values(HoldCase{"player", "Player", true}, HoldCase{"rival", "Joshua", true},
                                           HoldCase{"playersTrailer", "PlayerTrailer", true},
                                           HoldCase{"rivalsTrailer", "WilliamTrailer", true},
                                           HoldCase{"looseTrailer", "DefaultTrailer", false},
                                           HoldCase{"person", "Person", false},
                                           HoldCase{"tagThatOnlyStartsLikeACar", "PlayerTrailers", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The car enters at the start and the trailer about two seconds later. At roughly 4.1 seconds the
// first entry's time is up and the zone opens, although the second would run to about 6. The last
// check, after 6 seconds, shows that the second ending leaves the zone open.
TEST_F(Gate, EachHoldEntrySwitchesTheZoneOnFourSecondsAfterItsOwnStart) {
    GameObject& trailer = other("Trailer", "PlayerTrailer");
    put(*car, -6);
    frames(2.0f);
    put(trailer, -6);  // two seconds later, while the zone is still shut
    frames(2.05f);
    EXPECT_TRUE(box(front).enabled()) << "the first routine switched it on, though the second still runs";
    frames(2.1f);
    EXPECT_TRUE(box(front).enabled());
}

// The partner is optional. Without it the gate still moves and the zone's own timer still
// restarts, reading about 0.54 at the check, while the back zone is left alone.
TEST_F(Gate, AZoneWithoutItsPartnerStillReacts) {
    front->backTrigger = nullptr;
    put(*car, 0);
    frames(0.52f);
    EXPECT_TRUE(anim->isTriggerSet("Contact"));
    EXPECT_TRUE(box(back).enabled());
    EXPECT_LT(front->hitCountdownTimer, 0.6f) << "its own cool-down runs";
}

// --- the cutting barrier -------------------------------------------------------------------

namespace {

// The player's train with three trailers (13 passengers), and a barrier standing off the
// train's way with its crash effect and emoji.
struct Barrier : gametest::TrainLevel {
    gametest::ShippedSounds sounds;
    MultyBarrier* barrier = nullptr;
    GameObject* crash = nullptr;
    GameObject* emojis = nullptr;

    void SetUp() override {
        // The base set-up has to come first, because the world, the car and the player's actions
        // used below come from it.
        TrainLevel::SetUp();
        GameObject& b = w.create("Barrier");
        b.setTag("BarrierMulty");
        // Far from the train, so that nothing touches the barrier until a test moves it or reports
        // a hit by hand.
        b.transform().setPosition({50, 0.5f, 50});
        b.addComponent<BoxCollider>().size = {4, 1, 0.5f};
        barrier = &b.addComponent<MultyBarrier>();
        for (const char* tag : kCarTags) barrier->enemyNames.add(tag);
        crash = &w.create("Crash", &b);
        auto& ps = crash->addComponent<ParticleSystem>();
        ps.playOnAwake = false;
        ps.looping = false;
        crash->addComponent<AudioSource>().clip = "crash";
        barrier->crashPraticle = crash->ref();
        // The emoji is a template, so it is not in the scene until a cut makes a copy. Its local
        // offset of 0.5 upwards is what the tests look for on the copy.
        GameObject& emoji = w.createTemplate("CryEmoji");
        emoji.transform().setLocalPosition({0, 0.5f, 0});
        barrier->cryEmoji = TemplateRef{emoji.ref(), "CryEmoji"};
        emojis = &w.create("EmojiSpawner", car);
        pa->emojiSpawner = emojis->ref();
        // The car seats 4 and each trailer 4 more. Two trailers give 12 seats, so the thirteenth
        // passenger brings the third trailer and leaves three seats of the 16 empty.
        for (int n = 1; n <= 13; ++n) {
            board(person("P" + std::to_string(n)));
            tick(2);
        }
        tick(300);  // the boarding shield runs out
        ASSERT_EQ(pa->TrailerParts.count(), 3);
        ASSERT_FALSE(pa->isShieldTrailer);
    }
    // Passes a contact straight to the barrier without any physics, so a test picks exactly which
    // object is hit. Just the other object is filled in.
    void hit(GameObject& o) {
        Contact c;
        c.other = o.ref();
        barrier->onTriggerBegin(c);
    }
    bool crashPlays() { return crash->getComponent<ParticleSystem>()->isPlaying(); }
};

struct CutCase {
    const char* name;
    int hit;  // the trailer's place in the train; -1: the car body; -2: a trailer of no train
    bool onPoint;
    bool shielded;
    bool tagged;  // the barrier bears "BarrierMulty"
    int cut;      // trailers cut loose
};

class BarrierCuts : public Barrier, public ::testing::WithParamInterface<CutCase> {};

}  // namespace

TEST_P(BarrierCuts, CutsTheHitTrailerAndEveryOneBehindIt) {
    const CutCase c = GetParam();
    Trace::instance().captureToMemory();
    if (!c.tagged) barrier->gameObject().setTag("Untagged");
    pa->isOnPoint = c.onPoint;
    pa->isShieldTrailer = c.shielded;
    car->getComponent<Rigidbody>()->velocity = {0, 0, 4};
    std::vector<GameObject*> before;
    std::vector<std::vector<Ref<GameObject>>> slots;
    for (int i = 0; i < 3; ++i) {
        before.push_back(pa->TrailerParts[size_t(i)].get());
        slots.push_back(trailer(i).passengers.vector());
    }
    GameObject* target = c.hit >= 0 ? before[size_t(c.hit)] : c.hit == -1 ? car : &person("Stray", "PlayerTrailer");
    const float shieldBefore = pa->shieldTimer;
    hit(*target);

    const int left = 3 - c.cut;
    EXPECT_EQ(pa->TrailerParts.count(), left);
    EXPECT_EQ(pa->Seats.count(), 4 + 4 * left);
    EXPECT_EQ(pa->Passengers.count(), std::min(13, 4 + 4 * left));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        GameObject& t = *before[size_t(i)];
        const bool loose = i >= left;
        EXPECT_EQ(t.tag(), loose ? "DefaultTrailer" : "PlayerTrailer");
        if (!loose) {
            EXPECT_TRUE(pa->TrailerParts[size_t(i)] == t.ref());
            continue;
        }
        EXPECT_FALSE(t.getComponent<BoxCollider>()->isTrigger);
        EXPECT_TRUE(approxEqual(t.getComponent<Rigidbody>()->velocity, {0, 0, -12}))
            << "thrown back at 3 x the car's speed";
        EXPECT_FALSE(t.getComponent<TrailerActions>()->isSeatsAdded);
        // The passengers ride away in their slots, still aboard.
        EXPECT_TRUE(t.getComponent<TrailerActions>()->passengers.vector() == slots[size_t(i)]);
        for (const Ref<GameObject>& p : slots[size_t(i)])
            if (p.exists()) EXPECT_EQ(p->tag(), "AvailablePerson");
    }
    const bool reached = c.tagged && !c.onPoint && !c.shielded && c.hit != -1;
    EXPECT_EQ(crashPlays(), reached);
    EXPECT_EQ(pa->shieldTimer == 0.0f, reached) << shieldBefore;
    EXPECT_EQ(emojis->transform().childCount(), c.cut > 0 ? 1 : 0);
    if (c.cut > 0) {
        EXPECT_EQ(emojis->transform().childObject(0)->name(), "CryEmoji(Clone)");
        EXPECT_TRUE(approxEqual(emojis->transform().childObject(0)->transform().localPosition(), {0, 0.5f, 0}));
        EXPECT_TRUE(barrier->availableEnemy == car->ref());
    }
    const std::string trace = Trace::instance().captured();
    Trace::instance().close();
    if (c.cut > 0)
        EXPECT_NE(trace.find(R"("type":"barrier.cut","car":"Player","cut":)" + std::to_string(c.cut)),
                  std::string::npos)
            << trace;
    else EXPECT_EQ(trace.find("barrier.cut"), std::string::npos);
    tick();
    EXPECT_EQ(pa->TrainInvariantViolation(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, BarrierCuts,
                         ::testing::Values(CutCase{"firstTrailer", 0, false, false, true, 3},
                                           CutCase{"middleTrailer", 1, false, false, true, 2},
                                           CutCase{"lastTrailer", 2, false, false, true, 1},
                                           CutCase{"carOnAPoint", 0, true, false, true, 0},
                                           CutCase{"shieldedTrain", 0, false, true, true, 0},
                                           CutCase{"carBody", -1, false, false, true, 0},
                                           CutCase{"barrierNotTagged", 0, false, false, false, 0},
                                           CutCase{"trailerOfNoTrain", -2, false, false, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first hit sets the shield timer to zero, and the tick after it turns that into a raised
// shield. Without the tick the flag would not be up yet when the second trailer is hit. Two
// trailers before and after show that it was spared.
TEST_F(Barrier, ACutRaisesTheShieldSoTheNextTrailerPassesUncut) {
    hit(*pa->TrailerParts[2]);
    ASSERT_EQ(pa->TrailerParts.count(), 2);
    tick();
    EXPECT_TRUE(pa->isShieldTrailer);
    hit(*pa->TrailerParts[1]);
    EXPECT_EQ(pa->TrailerParts.count(), 2);
}

TEST_F(Barrier, ATrailerDrivingIntoTheBarrierIsCutThroughARealContact) {
    Trace::instance().captureToMemory();
    GameObject& last = *pa->TrailerParts[2];
    // The barrier is moved onto the last trailer, so the contact comes from the physics step and
    // not from hit().
    barrier->transform().setPosition(last.transform().position());
    // The car drives on, out of reach: touching its loose trailers would collect them again.
    car->transform().setPosition({0, 0, 40});
    tick(2);
    const std::string trace = Trace::instance().captured();
    Trace::instance().close();
    EXPECT_EQ(last.tag(), "DefaultTrailer");
    // An upper bound rather than an exact number, since this test settles that a real contact
    // cuts, while the table above settles how many go. The trace is searched without its count for
    // the same reason.
    EXPECT_LE(pa->TrailerParts.count(), 2);
    EXPECT_NE(trace.find(R"("type":"barrier.cut","car":"Player")"), std::string::npos) << trace;
}

TEST_F(Barrier, ALooseTrailerRestingAgainstTheBarrierIsPushedAwayAndSoIsItWithoutTheTag) {
    for (const char* tag : {"BarrierMulty", "Untagged"}) {
        SCOPED_TRACE(tag);
        barrier->gameObject().setTag(tag);
        barrier->transform().setRotation(Quat::fromEuler({0, 90, 0}));  // facing +x
        GameObject& loose = w.create(std::string("Loose") + tag);
        loose.setTag("DefaultTrailer");
        loose.transform().setPosition(barrier->transform().position() + Vec3{0.6f, 0, 0});
        auto& rb = loose.addComponent<Rigidbody>();
        rb.useGravity = false;
        loose.addComponent<BoxCollider>().size = {1, 1, 1};
        tick(3);
        // Along the ground; the vertical part is the trailer's own.
        EXPECT_NEAR(rb.velocity.x, -2.0f, 1e-4f);
        EXPECT_NEAR(rb.velocity.z, 0.0f, 1e-4f);
        w.destroy(loose);
        tick();
    }
}

// The push is along the ground only: a loose trailer touching the barrier keeps its own
// vertical speed, so gravity still brings it down onto the ground, where a car can reach it.
TEST_F(Barrier, ThePushOfALooseTrailerKeepsItsOwnVerticalSpeed) {
    barrier->transform().setRotation(Quat::fromEuler({0, 90, 0}));  // facing +x
    GameObject& loose = w.create("Loose");
    loose.setTag("DefaultTrailer");
    auto& rb = loose.addComponent<Rigidbody>();
    Contact c;
    c.other = loose.ref();
    for (const float vertical : {-3.0f, 0.0f, 1.5f}) {
        SCOPED_TRACE(vertical);
        rb.velocity = {5, vertical, -4};
        barrier->onContactStay(c);
        EXPECT_TRUE(approxEqual(rb.velocity, {-2, vertical, 0}, 1e-4f))
            << rb.velocity.x << " " << rb.velocity.y << " " << rb.velocity.z;
    }
}

// A rival's train is cut the same way, through its own lists, and only its own trailers count.
TEST_F(Barrier, ARivalsTrainIsCutThroughItsOwnLists) {
    GameObject& rival = *w.find("EnemyTwo");
    auto& ea = rival.addComponent<EnemyActions>();
    ea.playerName = "Ashley";
    for (const char* n : {"Player", "William", "Joshua", "Madison"}) ea.enemyNames.add(n);
    for (int k = 0; k < 4; ++k) {
        GameObject& seat = w.create("RivalSeat" + std::to_string(k), &rival);
        seat.transform().setLocalPosition({float(k), 2, 0});
        ea.Seats.add(seat.ref());
    }
    ea._trailerPrefab = TemplateRef{w.findTemplate("Trailer")->ref(), "Trailer"};
    ea.trailerSpeed = 0.0f;
    GameObject& rivalEmojis = w.create("RivalEmoji", &rival);
    ea.emojiSpawner = rivalEmojis.ref();
    const Vec3 at = rival.transform().position();
    for (int i = 0; i < 10; ++i) ea.Passengers.add(person("Rider" + std::to_string(i), "AvailablePerson").ref());
    for (int t = 0; t < 2; ++t) {
        GameObject& tr = w.spawn(*w.findTemplate("Trailer"), at + Vec3{0, 0, -3.0f * float(t + 1)}, Quat::identity());
        tr.setTag("AshleyTrailer");
        ea.TrailerParts.add(tr.ref());
        ea.GetTrailerSeats();
    }
    tick();
    ea.shieldTimer = 100.0f;
    tick();
    ASSERT_EQ(ea.TrainInvariantViolation(), "");
    ASSERT_FALSE(ea.isShieldTrailer);
    rival.getComponent<Rigidbody>()->velocity = {1, 0, 0};
    GameObject& second = *ea.TrailerParts[1];

    // The player's trailer list is not searched for a rival's trailer, nor the other way round.
    second.setTag("PlayerTrailer");
    hit(second);
    EXPECT_EQ(ea.TrailerParts.count(), 2);
    EXPECT_EQ(pa->TrailerParts.count(), 3);
    second.setTag("AshleyTrailer");
    pa->shieldTimer = 100.0f;  // the miss above reset the player's shield
    ea.shieldTimer = 100.0f;
    tick();

    Trace::instance().captureToMemory();
    hit(second);
    const std::string trace = Trace::instance().captured();
    Trace::instance().close();
    EXPECT_EQ(ea.TrailerParts.count(), 1);
    EXPECT_EQ(ea.Seats.count(), 8);
    EXPECT_EQ(ea.Passengers.count(), 8);
    EXPECT_EQ(second.tag(), "DefaultTrailer");
    EXPECT_TRUE(approxEqual(second.getComponent<Rigidbody>()->velocity, {-3, 0, 0}));
    EXPECT_EQ(ea.shieldTimer, 0.0f);
    EXPECT_EQ(rivalEmojis.transform().childCount(), 1);
    EXPECT_TRUE(barrier->availableEnemy == rival.ref());
    EXPECT_EQ(pa->TrailerParts.count(), 3) << "the player's train is untouched";
    EXPECT_NE(trace.find(R"("type":"barrier.cut","car":"Ashley","cut":1)"), std::string::npos) << trace;
    tick();
    EXPECT_EQ(ea.TrainInvariantViolation(), "");
}

// The car moves up or down (on the sweeper arm, a ramp) when its train drives into the
// barrier: the cut trailers are thrown back along the ground only, never up into the air or
// down into the ground, drop onto it and settle there when their tumble ends.
class BarrierThrow : public Barrier, public ::testing::WithParamInterface<float> {};

TEST_P(BarrierThrow, ACutTrailerIsThrownAlongTheGroundAndComesToRestOnIt) {
    gametest::addBox(w, "Ground", "Ground", {0, -0.5f, 0}, {200, 1, 200});
    car->transform().setPosition({0, 0, 40});  // out of reach of its loose trailers
    pa->trailerSpeed = 0.0f;
    for (int i = 0; i < 3; ++i) pa->TrailerParts[size_t(i)]->transform().setPosition({0, 1.5f, -3.0f * float(i + 1)});
    tick();
    GameObject& second = *pa->TrailerParts[1];
    GameObject& third = *pa->TrailerParts[2];
    car->getComponent<Rigidbody>()->velocity = {1, GetParam(), 4};
    barrier->transform().setPosition(second.transform().position());
    tick();  // the barrier meets the second trailer: it and the third are cut and thrown
    for (GameObject* t : {&second, &third}) {
        ASSERT_EQ(t->tag(), "DefaultTrailer");
        EXPECT_TRUE(approxEqual(t->getComponent<Rigidbody>()->velocity, {-3, 0, -12}))
            << "thrown at 3 x the car's speed along the ground";
    }
    barrier->transform().setPosition({50, 0.5f, 50});  // its push would hold the second one against it
    tick(int(2.5f / 0.02f));                           // the 2 s tumble, and a little more
    for (GameObject* t : {&second, &third}) {
        SCOPED_TRACE(t->name());
        EXPECT_TRUE(t->getComponent<Rigidbody>()->isKinematic) << "settled";
        // A unit box on the ground has its middle half a unit up (a little more on an edge).
        const float y = t->transform().position().y;
        EXPECT_GT(y, 0.4f);
        EXPECT_LT(y, 0.9f) << "resting off the ground";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BarrierThrow, ::testing::Values(5.6f, -5.6f),
                         [](const auto& info) { return std::string(info.param > 0 ? "carGoingUp" : "carGoingDown"); });
