// Ramming a train and picking up loose trailers, by the player and by rivals, and the
// rival's own train: its trailer tag, its score slot and the seat markers it keeps.
#include "level/ui_manager.h"
#include "platform/render/effects.h"
#include "platform/services/app_settings.h"
#include "platform/services/haptics.h"
#include "train/enemy_actions.h"
#include "train/train_fixture.h"

using namespace convoy;
using namespace game;
using gametest::TrainLevel;

namespace {

// Crash effects and emoji spawners on every car, emoji templates, two rivals with trains
// ("William" on EnemyOne, "Ashley" on EnemyTwo). Trailers keep the place they are put at
// (their follow step is switched off), so a test rams exactly the trailer it means.
struct RamLevel : TrainLevel {
    // Both pointers are filled by makeRival in SetUp. The components belong to the world's car
    // objects, so the fixture frees nothing.
    EnemyActions* william = nullptr;
    EnemyActions* ashley = nullptr;
    // Emoji templates. SetUp must create them before it calls makeRival, which dereferences all
    // three.
    GameObject* happy = nullptr;
    GameObject* glad = nullptr;
    GameObject* sad = nullptr;

    // The effect starts out silent, so a later playing() that returns true shows that a ram
    // started it.
    static GameObject& crashChild(World& w, GameObject& parent) {
        GameObject& fx = w.create("Crash", &parent);
        auto& ps = fx.addComponent<ParticleSystem>();
        ps.playOnAwake = false;
        ps.stop();  // a live object's effect played on creation, before the flag was set
        return fx;
    }

    EnemyActions& makeRival(const char* object, const char* tag) {
        GameObject& c = *w.find(object);
        auto& ea = c.addComponent<EnemyActions>();
        ea.playerName = tag;
        for (const char* n : {"Player", "William", "Ashley", "Joshua", "Madison"})
            if (std::string(n) != tag) ea.enemyNames.add(n);
        for (int k = 0; k < 4; ++k) {
            GameObject& seat = w.create("Seat" + std::to_string(k), &c);
            seat.transform().setLocalPosition({float(k), 2, 0});
            ea.Seats.add(seat.ref());
        }
        ea._trailerPrefab = TemplateRef{w.findTemplate("Trailer")->ref(), "Trailer"};
        ea.crashFX = crashChild(w, c).ref();
        ea.emojiSpawner = w.create("Emoji", &c).ref();
        ea.PositiveEmojis = {TemplateRef{happy->ref(), "Happy"}, TemplateRef{glad->ref(), "Glad"}};
        ea.NegativeEmojis = {TemplateRef{sad->ref(), "Sad"}};
        ea.trailerSpeed = 0.0f;
        ea.shieldTimer = 100.0f;  // unshielded unless a test says otherwise
        return ea;
    }

    void SetUp() override {
        TrainLevel::SetUp();
        GameObject& tmpl = *w.findTemplate("Trailer");
        tmpl.getComponent<TrailerActions>()->crashFX = crashChild(w, tmpl).ref();
        happy = &w.createTemplate("Happy");
        glad = &w.createTemplate("Glad");
        sad = &w.createTemplate("Sad");
        pa->enemyNames = {"William", "Ashley", "Joshua", "Madison"};
        pa->Enemies.clear();
        pa->GetEnemies();
        pa->crashFX = crashChild(w, *car).ref();
        pa->emojiSpawner = w.create("Emoji", car).ref();
        pa->PositiveEmojis = {TemplateRef{happy->ref(), "Happy"}, TemplateRef{glad->ref(), "Glad"}};
        pa->NegativeEmojis = {TemplateRef{sad->ref(), "Sad"}};
        william = &makeRival("EnemyOne", "William");
        ashley = &makeRival("EnemyTwo", "Ashley");
        tick();
        ASSERT_EQ(william->Enemies.count(), 4);
        ASSERT_EQ(william->Enemies[0]->tag(), "Player");
    }

    // Gives the rival n passengers and the trailers they need (plus `empty` trailers with
    // nobody in them), placed 3 units apart behind the car; slots are handed out on the tick.
    void buildTrain(EnemyActions& ea, int n, int empty = 0) {
        const Vec3 at = ea.transform().position();
        for (int i = 0; i < n; ++i)
            ea.Passengers.add(person(ea.playerName + std::to_string(i), "AvailablePerson").ref());
        const int trailers = (n <= 4 ? 0 : (n - 1) / 4) + empty;  // fewer than 4 aboard: none is surplus
        for (int t = 0; t < trailers; ++t) {
            GameObject& tr = w.spawn(*w.findTemplate("Trailer"), at + Vec3{0, 0, -3.0f * float(t + 1)},
                                     Quat::identity());
            tr.setTag(ea.playerName + "Trailer");
            ea.TrailerParts.add(tr.ref());
            ea.GetTrailerSeats();
        }
        tick();
        ASSERT_EQ(ea.TrainInvariantViolation(), "");
    }

    // The player's car with n passengers (n at most 4: no trailer), unshielded.
    void givePlayer(int n) {
        for (int i = 0; i < n; ++i) board(person("Mine" + std::to_string(i)));
        tick();
        pa->shieldTimer = 50.0f;
    }

    // Counts direct children of the spawner by the name a spawned copy gets, "Happy(Clone)" for
    // the template "Happy".
    static int clones(const Ref<GameObject>& spawner, const std::string& name) {
        int n = 0;
        Transform& t = spawner->transform();
        for (int i = 0; i < t.childCount(); ++i)
            if (t.child(i).gameObject().name() == name + "(Clone)") ++n;
        return n;
    }
    static bool playing(const Ref<GameObject>& fx) { return fx->getComponent<ParticleSystem>()->isPlaying(); }
    // The index must be within the train and the trailer must still have its TrailerActions;
    // neither is checked.
    TrailerActions& unit(EnemyActions& ea, int i) {
        return *ea.TrailerParts[size_t(i)]->getComponent<TrailerActions>();
    }
};

struct RamCase {
    const char* name;
    int victimPassengers, emptyTrailers, hit, attackerPassengers;
    bool shielded, onPoint;
    // expected
    bool cut;
    int victimKeeps, victimTrailers, attackerHas;
    bool joins, destroyed;
    int loose;
    // before the ram, the victim delivers this many from the front of its list: the slots past
    // its end keep naming passengers who have moved up or left
    int delivered = 0;
    // the attacker drives in and meets the trailer with a trigger zone on a child (its pick-up
    // zone, untagged), not with its body; otherwise the ram is called directly
    bool throughZone = false;
    // the victim boards this many right before the ram, after the last hand-out of its slots
    int boardedLate = 0;
};

// RamLevel already brings in gtest's Test base, so the parameter comes through WithParamInterface;
// TestWithParam would add a second Test base.
class PlayerRams : public RamLevel, public testing::WithParamInterface<RamCase> {};

}  // namespace

TEST_P(PlayerRams, CutsTheRivalsTrainAtTheHitTrailer) {
    const RamCase& c = GetParam();
    givePlayer(c.attackerPassengers);
    buildTrain(*william, c.victimPassengers, c.emptyTrailers);
    for (int i = 0; i < c.delivered; ++i) {
        william->Passengers[0]->setTag("TransportedPerson");
        william->Passengers.removeAt(0);
    }
    if (c.delivered > 0) tick();  // the slots within the list are handed out afresh
    for (int i = 0; i < c.boardedLate; ++i)
        william->Passengers.add(person("Late" + std::to_string(i), "AvailablePerson").ref());
    william->isShieldTrailer = c.shielded;
    william->shieldTimer = c.shielded ? 0.0f : 100.0f;
    william->isOnPoint = c.onPoint;
    pa->shieldTimer = 50.0f;
    const int before = william->TrailerParts.count();
    Ref<GameObject> hit = william->TrailerParts[size_t(c.hit)];
    // Who rides in trailer i: the passengers listed in its block, whatever its slots say.
    auto ownRiders = [&](int i) {
        std::vector<Ref<GameObject>> own(4);
        for (size_t s = 0; s < 4; ++s)
            if (const size_t j = 4 + 4 * size_t(i) + s; j < william->Passengers.size()) own[s] = william->Passengers[j];
        return own;
    };
    std::vector<Ref<GameObject>> behind;
    std::vector<std::vector<Ref<GameObject>>> riding;
    for (int i = c.hit + 1; i < before; ++i) {
        behind.push_back(william->TrailerParts[size_t(i)]);
        riding.push_back(ownRiders(i));
    }
    Ref<GameObject> frontFx = c.hit == 0 ? william->crashFX : unit(*william, c.hit - 1).crashFX;
    std::vector<Ref<GameObject>> riders;
    for (const auto& p : ownRiders(c.hit))
        if (p.exists()) riders.push_back(p);

    if (c.throughZone) {
        // The zone reaches the trailer, the body stays ten units short of it.
        GameObject& zone = w.create("PickupZone", car);
        zone.transform().setLocalPosition({0, 0, 10});
        auto& box = zone.addComponent<BoxCollider>();
        box.isTrigger = true;
        box.size = {1, 1, 1};
        car->transform().setPosition(hit->transform().position() - Vec3{0, 0, 10});
        tick();  // the physics step reports the zone's overlap to the car and to the trailer
    } else {
        pa->DisqualifiedTrailers(hit);
    }

    EXPECT_TRUE(pa->availableEnemy == william->gameObject().ref());
    EXPECT_FALSE(pa->isDisqualifiedOn);
    if (!c.cut) {
        EXPECT_EQ(william->TrailerParts.count(), before);
        EXPECT_EQ(william->Passengers.count(), c.victimPassengers);
        EXPECT_EQ(hit->tag(), "WilliamTrailer");
        EXPECT_EQ(pa->Passengers.count(), c.attackerPassengers);
        EXPECT_EQ(pa->shieldTimer, 50.0f);
        EXPECT_FALSE(playing(william->crashFX));
        EXPECT_EQ(clones(pa->emojiSpawner, "Happy") + clones(william->emojiSpawner, "Sad"), 0);
        return;
    }
    EXPECT_EQ(william->Passengers.count(), c.victimKeeps);
    EXPECT_EQ(william->Seats.count(), 4 + 4 * c.victimTrailers);
    EXPECT_EQ(william->TrailerParts.count(), c.victimTrailers);
    EXPECT_EQ(pa->Passengers.count(), c.attackerHas);
    for (const auto& r : riders) {
        EXPECT_EQ(r->tag(), "AvailablePerson");
        EXPECT_TRUE(pa->Passengers.contains(r));
    }
    for (const auto& s : hit->getComponent<TrailerActions>()->passengers) EXPECT_FALSE(s.exists());
    EXPECT_EQ(hit->tag(), "PlayerTrailer");
    EXPECT_TRUE(hit->getComponent<TrailerActions>()->isSeatsAdded);
    EXPECT_EQ(pa->TrailerParts.contains(hit), c.joins);
    EXPECT_EQ(hit->destroyRequested(), c.destroyed);
    if (c.joins) EXPECT_TRUE(pa->Seats.contains(hit->getComponent<TrailerActions>()->seats[3]));
    EXPECT_EQ(pa->shieldTimer, 0.0f);
    EXPECT_TRUE(playing(frontFx));
    if (c.hit > 0) EXPECT_FALSE(playing(william->crashFX));
    ASSERT_EQ(int(behind.size()), c.loose);
    for (size_t i = 0; i < behind.size(); ++i) {
        EXPECT_EQ(behind[i]->tag(), "DefaultTrailer");
        auto* u = behind[i]->getComponent<TrailerActions>();
        EXPECT_FALSE(u->isSeatsAdded);
        // Its own passengers ride in it; a stale slot no longer names anybody.
        for (size_t s = 0; s < 4; ++s) EXPECT_TRUE(u->passengers[s] == riding[i][s]) << "slot " << s;
    }
    // Nobody rides with both cars, nor in a loose trailer and with a car.
    for (const Ref<GameObject>& p : pa->Passengers) EXPECT_FALSE(william->Passengers.contains(p)) << p->name();
    for (const Ref<GameObject>& t : behind)
        for (const Ref<GameObject>& p : t->getComponent<TrailerActions>()->passengers) {
            if (p.exists()) {
                EXPECT_FALSE(pa->Passengers.contains(p) || william->Passengers.contains(p)) << p->name();
            }
        }
    // The attacker's positive emoji (never the last template), the victim's negative one.
    EXPECT_EQ(clones(pa->emojiSpawner, "Happy"), 1);
    EXPECT_EQ(clones(pa->emojiSpawner, "Glad"), 0);
    EXPECT_EQ(clones(william->emojiSpawner, "Sad"), 1);
    EXPECT_EQ(william->TrainInvariantViolation(), "");
    if (c.throughZone && !c.joins && !c.destroyed) {
        // The trailer took the zone's touch as the car's: it checks itself 0.5 s later.
        tick(24);
        EXPECT_TRUE(hit.exists());
        tick(2);
        EXPECT_FALSE(hit.exists()) << "the orphan stays on the map";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerRams,
    testing::Values(
        //       name                victim empty hit att  shield point  cut  keeps tr  has  joins  destr loose
        RamCase{"FirstOfTwoTrailers", 12, 0, 0, 0, false, false, true, 4, 0, 4, true, false, 1},
        RamCase{"MiddleOfThreeFull", 16, 0, 1, 0, false, false, true, 8, 1, 4, true, false, 1},
        RamCase{"SingleTrailer", 8, 0, 0, 0, false, false, true, 4, 0, 4, true, false, 0},
        RamCase{"FourTakeFour", 8, 0, 0, 4, false, false, true, 4, 0, 8, true, false, 0},
        RamCase{"FourTakeOne", 5, 0, 0, 4, false, false, true, 4, 0, 5, false, false, 0},
        RamCase{"ThreeTakeTwo", 6, 0, 0, 3, false, false, true, 4, 0, 5, true, false, 0},
        RamCase{"EmptyTrailerNobodyAboard", 3, 2, 0, 0, false, false, true, 3, 0, 0, false, true, 1},
        RamCase{"Shielded", 12, 0, 0, 0, true, false, false, 0, 0, 0, false, false, 0},
        RamCase{"StandingInAPoint", 12, 0, 1, 0, false, true, false, 0, 0, 0, false, false, 0},
        //       name                victim empty hit att  shield point  cut  keeps tr  has  joins  destr loose
        //                                                                          delivered  zone
        RamCase{"FourTakeOneThroughThePickupZone", 5, 0, 0, 4, false, false, true, 4, 0, 5, false, false, 0, 0, true},
        RamCase{"FourTakeFourThroughThePickupZone", 8, 0, 0, 4, false, false, true, 4, 0, 8, true, false, 0, 0, true},
        // 8 aboard, 5 delivered: the trailer's four slots all name the delivered one or people
        // now on the victim's own seats.
        RamCase{"StaleSlotsOfTheHitTrailerAreSkipped", 8, 0, 0, 0, false, false, true, 3, 0, 0, false, true, 0, 5},
        // 9 aboard, 6 delivered: the loose trailer's one slot names a passenger the victim keeps.
        RamCase{"StaleSlotsOfALooseTrailerAreEmptied", 9, 0, 0, 0, false, false, true, 3, 0, 0, false, true, 1, 6},
        // 10 aboard, 1 delivered: the hit trailer's last slot names the one now at its third.
        RamCase{"AStaleSlotBesideItsPassengerTakesNobodyTwice", 10, 0, 1, 0, false, false, true, 8, 1, 1, false, false,
                0, 1},
        // 7 aboard and one more boarded since the slots were handed out: all four go with the trailer.
        RamCase{"APassengerBoardedSinceTheLastTickGoesWithItsTrailer", 7, 0, 0, 0, false, false, true, 4, 0, 4, true,
                false, 0, 0, false, 1},
        // 10 aboard, 2 more since: the loose trailer behind carries all four of its block.
        RamCase{"ALooseTrailerTakesAlongThePassengersBoardedSinceTheLastTick", 10, 0, 0, 0, false, false, true, 4, 0, 4,
                true, false, 1, 0, false, 2}),
    [](const testing::TestParamInfo<RamCase>& i) { return std::string(i.param.name); });

TEST_F(RamLevel, SingleTrailerIsNotLetLooseAndGoesToTheAttacker) {
    buildTrain(*william, 8);
    Ref<GameObject> hit = william->TrailerParts[0];
    pa->DisqualifiedTrailers(hit);
    EXPECT_EQ(hit->tag(), "PlayerTrailer");
    EXPECT_TRUE(pa->TrailerParts.contains(hit));
}

// Through the real contacts: the car drives into the trailer; the trailer's own check
// removes the orphan, and the passenger beyond the car's seats gets a new trailer.
TEST_F(RamLevel, DrivingIntoARivalTrailerTakesOneAndLeavesAnOrphanThatVanishes) {
    // A full car against a trailer with a single rider, the FourTakeOne row played through
    // physics.
    givePlayer(4);
    buildTrain(*william, 5);
    Ref<GameObject> hit = william->TrailerParts[0];
    Trace::instance().captureToMemory();
    car->transform().setPosition(hit->transform().position());
    tick();  // the physics step reports the overlap
    const std::string lines = Trace::instance().captured();
    EXPECT_NE(lines.find(R"("type":"ram","car":"Player","victim":"William","cut":0,"taken":1)"), std::string::npos)
        << lines;
    EXPECT_EQ(pa->Passengers.count(), 5);
    EXPECT_FALSE(pa->TrailerParts.contains(hit));
    EXPECT_TRUE(william->TrailerParts.empty());
    // Far from the orphan, so the new trailer's position shows where it was spawned. A 10 % follow
    // step from z = 40 towards the start near 0 leaves it at about 36, above the limit of 30.
    car->transform().setPosition({0, 0, 40});
    tick();  // the next physics tick spawns a trailer for the fifth passenger
    ASSERT_EQ(pa->TrailerParts.count(), 1);
    EXPECT_FALSE(pa->TrailerParts[0] == hit);
    // Spawned at the car (then one follow step towards the old path), not at the orphan.
    EXPECT_GT(pa->TrailerParts[0]->transform().position().z, 30.0f);
    // With the tick above this makes 23 ticks, 0.46 s since the contact; the next four bring it to
    // 0.54 s, past the half second.
    tick(22);
    EXPECT_TRUE(hit.exists());
    tick(4);  // 0.5 s after the contact the orphan checks itself: slot 0 is empty
    EXPECT_FALSE(hit.exists());
    EXPECT_TRUE(pa->isShieldTrailer);
}

TEST_F(RamLevel, AfterARamTheAttackersOwnTrainCannotBeCutForTheShieldTime) {
    givePlayer(3);
    buildTrain(*william, 8);
    for (int i = 0; i < 2; ++i) board(person("More" + std::to_string(i)));  // 5 + trailer
    pa->shieldTimer = 50.0f;
    tick();
    ASSERT_FALSE(pa->isShieldTrailer);
    pa->DisqualifiedTrailers(william->TrailerParts[0]);
    tick();
    ASSERT_TRUE(pa->isShieldTrailer);
    ASSERT_FALSE(pa->TrailerParts.empty());
    const int mine = pa->TrailerParts.count();
    ashley->DisqualifiedTrailers(pa->TrailerParts[0]);
    EXPECT_EQ(pa->TrailerParts.count(), mine);
    tick(int(5.0f / 0.02f));
    ASSERT_FALSE(pa->isShieldTrailer);
    ashley->DisqualifiedTrailers(pa->TrailerParts[0]);
    EXPECT_EQ(pa->TrailerParts.count(), 0);
}

TEST_F(RamLevel, DrivingOnThroughTheLooseTrailersPicksThemUpWithTheirPassengers) {
    buildTrain(*william, 16);
    Ref<GameObject> second = william->TrailerParts[1], third = william->TrailerParts[2];
    pa->DisqualifiedTrailers(william->TrailerParts[0]);
    ASSERT_EQ(second->tag(), "DefaultTrailer");
    const int had = pa->Passengers.count();
    tick();  // the loose trailers start their tumble: solid now
    ASSERT_FALSE(second->getComponent<TrailerActions>()->box()->isTrigger);
    Trace::instance().captureToMemory();
    car->transform().setPosition(second->transform().position());
    tick();
    EXPECT_EQ(second->tag(), "PlayerTrailer");
    EXPECT_TRUE(pa->TrailerParts.contains(second));
    EXPECT_EQ(pa->Passengers.count(), had + 4);
    // A settled loose trailer is met as a trigger.
    auto* u3 = third->getComponent<TrailerActions>();
    u3->ReturnToDefaultPhysics();
    car->transform().setPosition(third->transform().position());
    tick();
    const std::string lines = Trace::instance().captured();
    EXPECT_TRUE(pa->TrailerParts.contains(third));
    EXPECT_EQ(pa->Passengers.count(), had + 8);
    EXPECT_NE(lines.find(R"("type":"collect","car":"Player","passengers":4)"), std::string::npos) << lines;
    EXPECT_EQ(pa->shieldTimer, 0.0f);
}

TEST_F(RamLevel, PickingUpAnEmptyLooseTrailerWithNobodyAboardDestroysIt) {
    GameObject& loose = w.spawn(*w.findTemplate("Trailer"), {0, 0, 30}, Quat::identity());
    loose.setTag("DefaultTrailer");
    Ref<GameObject> ref = loose.ref();
    pa->AddDefaultTrailer(ref);
    // Destruction is only requested here, so the reference is still valid for the tag check. After
    // the tick just the Ref may be asked.
    EXPECT_TRUE(loose.destroyRequested());
    EXPECT_EQ(loose.tag(), "PlayerTrailer");
    EXPECT_TRUE(pa->TrailerParts.empty());
    tick();
    EXPECT_FALSE(ref.exists());
}

// --- the rival as attacker ------------------------------------------------------------------

TEST_F(RamLevel, RivalRammingRivalCutsWithoutEmojis) {
    buildTrain(*william, 12);
    Ref<GameObject> hit = william->TrailerParts[0], behind = william->TrailerParts[1];
    ashley->DisqualifiedTrailers(hit);
    EXPECT_TRUE(ashley->availableEnemy == william->gameObject().ref());
    EXPECT_EQ(hit->tag(), "AshleyTrailer");
    EXPECT_TRUE(ashley->TrailerParts.contains(hit));
    EXPECT_EQ(ashley->Passengers.count(), 4);
    EXPECT_EQ(william->Passengers.count(), 4);
    EXPECT_EQ(behind->tag(), "DefaultTrailer");
    EXPECT_TRUE(playing(william->crashFX));
    EXPECT_EQ(ashley->shieldTimer, 0.0f);
    EXPECT_EQ(clones(ashley->emojiSpawner, "Happy") + clones(william->emojiSpawner, "Sad"), 0);
}

TEST_F(RamLevel, RivalRammingThePlayersFirstTrailerPlaysThePlayersCrashAndBothEmojis) {
    for (int i = 0; i < 8; ++i) board(person("Mine" + std::to_string(i)));
    tick(2);
    ASSERT_EQ(pa->TrailerParts.count(), 1);
    pa->shieldTimer = 50.0f;
    tick();
    Ref<GameObject> hit = pa->TrailerParts[0];
    william->DisqualifiedTrailers(hit);
    EXPECT_EQ(pa->Passengers.count(), 4);
    EXPECT_TRUE(pa->TrailerParts.empty());
    EXPECT_EQ(pa->Seats.count(), 4);
    EXPECT_EQ(william->Passengers.count(), 4);
    EXPECT_EQ(hit->tag(), "WilliamTrailer");
    EXPECT_TRUE(playing(pa->crashFX));
    EXPECT_EQ(clones(pa->emojiSpawner, "Sad"), 1);
    EXPECT_EQ(clones(william->emojiSpawner, "Happy"), 1);
}

TEST_F(RamLevel, ARivalLeavesAShieldedPlayerAlone) {
    for (int i = 0; i < 8; ++i) board(person("Mine" + std::to_string(i)));
    tick(2);
    ASSERT_TRUE(pa->isShieldTrailer);
    william->DisqualifiedTrailers(pa->TrailerParts[0]);
    EXPECT_EQ(pa->TrailerParts.count(), 1);
    EXPECT_EQ(pa->Passengers.count(), 8);
    EXPECT_EQ(clones(pa->emojiSpawner, "Sad"), 0);
}

namespace {
std::vector<int32_t> g_pulses;
void recordPulse(int32_t ms) { g_pulses.push_back(ms); }
}  // namespace

// The player feels the rams their car is in, rammed or ramming, and not the rivals' own; the
// vibration setting off, not even those.
TEST_F(RamLevel, RamsWithThePlayerVibrateTheDevice) {
    g_pulses.clear();
    haptics::setDevice(&recordPulse);
    buildTrain(*william, 12);
    ashley->DisqualifiedTrailers(william->TrailerParts[0]);
    EXPECT_TRUE(g_pulses.empty()) << "a rival's ram on a rival";
    for (int i = 0; i < 8; ++i) board(person("Mine" + std::to_string(i)));
    tick(2);
    pa->shieldTimer = 50.0f;
    tick();
    ASSERT_EQ(pa->TrailerParts.count(), 1);
    settings::setVibrationOn(Store::current(), false);
    william->DisqualifiedTrailers(pa->TrailerParts[0]);
    EXPECT_TRUE(g_pulses.empty()) << "the setting is off";
    settings::setVibrationOn(Store::current(), true);
    for (int i = 0; i < 8; ++i) board(person("More" + std::to_string(i)));
    tick(2);
    pa->shieldTimer = 50.0f;
    tick();
    ASSERT_GE(pa->TrailerParts.count(), 1);
    william->DisqualifiedTrailers(pa->TrailerParts[0]);
    EXPECT_EQ(g_pulses, (std::vector<int32_t>{haptics::kShortPulseMs}));
    haptics::setDevice(nullptr);
}

TEST_F(RamLevel, RivalBoardsAndSpawnsTrailersTaggedWithItsName) {
    GameObject& c = william->gameObject();
    william->trailerSpeed = 5.0f;
    Trace::instance().captureToMemory();
    for (int i = 0; i < 5; ++i) {
        person("Walker" + std::to_string(i)).transform().setPosition(c.transform().position());
        tick();
    }
    tick(2);
    const std::string lines = Trace::instance().captured();
    EXPECT_EQ(william->Passengers.count(), 5);
    ASSERT_EQ(william->TrailerParts.count(), 1);
    EXPECT_EQ(william->TrailerParts[0]->tag(), "WilliamTrailer");
    EXPECT_NE(lines.find(R"("type":"board","car":"William")"), std::string::npos) << lines;
    EXPECT_EQ(william->TrainInvariantViolation(), "");
    EXPECT_LT(william->shieldTimer, 0.1f);  // boarded on the last contact
}

TEST_F(RamLevel, RivalKeepsTheSeatMarkersOfATrailerThatRemovedItself) {
    buildTrain(*william, 12);
    Ref<GameObject> first = william->TrailerParts[0];
    w.destroy(*first);
    tick();  // gone at the end of this frame: still listed until the next frame tick
    EXPECT_EQ(william->TrailerParts.count(), 2);
    EXPECT_EQ(william->TrainInvariantViolation(), "");
    tick(2);  // purged, then the slots handed out afresh
    EXPECT_EQ(william->TrainInvariantViolation(), "");
    // The trailer left the list; its four markers stay, as missing entries.
    EXPECT_EQ(william->TrailerParts.count(), 1);
    EXPECT_EQ(william->Seats.count(), 4 + 4 * 2);
    // The full check counts them: 12 passengers on 8 real seats ask for no trailer.
    tick(3);
    EXPECT_EQ(william->TrailerParts.count(), 1);
    // A surplus removal takes the last four entries, whatever they are.
    while (william->Passengers.count() > 4) william->Passengers.removeAt(0);
    tick();
    EXPECT_EQ(william->TrailerParts.count(), 0);
    EXPECT_EQ(william->Seats.count(), 8);
}

struct RivalDelivery : RamLevel {
    GameObject* point = nullptr;
    void SetUp() override {
        RamLevel::SetUp();
        point = &gametest::addBox(w, "Point", "AssemblyPoint", {0, 0, 60}, {4, 4, 4}, true);
        // Touching the box is not enough to unload: the point must also be the spawner's open one.
        PointSpawnerManual::instance->currentAssemblyPoint = point->ref();
    }
    // Drives the rival into the point with n passengers and stays 1.2 s.
    void deliver(EnemyActions& ea, int n) {
        buildTrain(ea, n);
        ea.gameObject().transform().setPosition({0, 0, 60});
        // Long enough for three passengers, who leave about 0.6, 0.75 and 0.9 s after the contact;
        // a larger group may not be finished.
        tick(60);
    }
};

TEST_F(RivalDelivery, DeliversIntoItsOwnScoreSlotAndLabelChosenByItsObjectName) {
    auto& ui = w.create("UI").addComponent<UIManager>();
    GameObject& label = w.create("AshleyLabel");
    auto& anim = label.addComponent<Animator>();
    ui.enemyTwoScoreSceneFollower = label.ref();
    Trace::instance().captureToMemory();
    buildTrain(*ashley, 3);
    ashley->gameObject().transform().setPosition({0, 0, 60});
    int increases = 0;
    for (int i = 0; i < 60; ++i) {
        tick();
        if (anim.isTriggerSet("Increase")) {
            ++increases;
            anim.resetTrigger("Increase");
        }
    }
    const std::string lines = Trace::instance().captured();
    EXPECT_EQ(ashley->score, 3);
    EXPECT_EQ(GameManager::instance->EnemyTwoScore(), 3);
    EXPECT_EQ(GameManager::instance->EnemyOneScore(), 0);
    EXPECT_EQ(increases, 3);
    EXPECT_NE(lines.find(R"("type":"deliver","car":"Ashley","score":3)"), std::string::npos) << lines;
}

TEST_F(RivalDelivery, ARivalWithAnotherObjectNameCountsButHasNoSlot) {
    GameObject& c = *w.find("EnemyThree");
    c.setName("Stranger");
    EnemyActions& joshua = makeRival("Stranger", "Joshua");
    tick();
    deliver(joshua, 3);
    EXPECT_EQ(joshua.score, 3);
    GameManager& gm = *GameManager::instance;
    EXPECT_EQ(gm.EnemyOneScore() + gm.EnemyTwoScore() + gm.EnemyThreeScore() + gm.EnemyFourScore(), 0);
}

TEST_F(RivalDelivery, BodyAndPickupZoneOfARivalUnloadOnce) {
    GameObject& zone = w.create("PickupZone", &william->gameObject());
    auto& box = zone.addComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = {2, 1.2f, 2};
    buildTrain(*william, 10);
    william->gameObject().transform().setPosition({0, 0, 60});
    tick(50);  // 1.0 s: 0.6, 0.75 and 0.9 s
    EXPECT_EQ(william->score, 3);
    EXPECT_EQ(william->Passengers.count(), 7);
}

// --- what the player's train hears, for the camera's shake and the burst ------------------

TEST_F(RamLevel, ARamBetweenRivalsTellsThePlayersTrainNothing) {
    buildTrain(*william, 12);
    ashley->DisqualifiedTrailers(william->TrailerParts[0]);
    ASSERT_EQ(ashley->Passengers.count(), 4);  // the ram happened
    EXPECT_EQ(pa->trainHits, 0);
}

TEST_F(RamLevel, ThePlayersRamIsNotedAtTheContactBetweenCarAndHitTrailer) {
    buildTrain(*william, 12);
    givePlayer(2);
    GameObject& hit = *william->TrailerParts[0];
    const Vec3 expected = (car->transform().position() + hit.transform().position()) * 0.5f;
    pa->DisqualifiedTrailers(hit.ref());
    EXPECT_EQ(pa->trainHits, 1);
    EXPECT_NEAR((pa->lastHitPoint - expected).length(), 0.0f, 1e-5f);
}

TEST_F(RamLevel, ACutOfThePlayersTrainIsNotedAndAShieldedPlayerIsNot) {
    for (int i = 0; i < 8; ++i) board(person("Mine" + std::to_string(i)));
    tick(2);
    ASSERT_TRUE(pa->isShieldTrailer);
    william->DisqualifiedTrailers(pa->TrailerParts[0]);
    EXPECT_EQ(pa->trainHits, 0);
    pa->shieldTimer = 50.0f;
    tick();
    william->DisqualifiedTrailers(pa->TrailerParts[0]);
    ASSERT_TRUE(pa->TrailerParts.empty());  // the cut happened
    EXPECT_EQ(pa->trainHits, 1);
    EXPECT_EQ(william->Passengers.count(), 4);
}
