// Passenger spawners and the random point sequencer with its countdown.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "game/fixtures.h"
#include "level/assembly_point.h"
#include "level/open_point.h"
#include "level/passenger.h"
#include "level/passenger_spawner.h"
#include "level/point_spawner.h"
#include "level/point_spawner_clock.h"
#include "platform/core/trace.h"
#include "platform/ui/ui.h"

using namespace convoy;
using namespace game;

namespace {

struct Spawners : ::testing::Test {
    gametest::FreshStore store;
    World w;
    GameManager* gm = nullptr;
    PassengerSpawner* sp = nullptr;

    // The callback runs last in the scene, after the list has its one template, so a test can
    // change or clear what was set before it. The scene function holds references to this call's
    // arguments, so the scene may be loaded only inside build().
    void build(const std::function<void(PassengerSpawner&)>& configure, Vec3 at = {}) {
        w.registerScene("Spawn", [&](World& w) {
            w.create("GameManager").addComponent<GameManager>();
            // The template has the Person tag itself but is not counted by people(), which is
            // still empty before the first batch.
            GameObject& person = w.createTemplate("Walker");
            person.setTag("Person");
            person.addComponent<Passenger>();
            GameObject& s = w.create("Spawner");
            s.transform().setPosition(at);
            auto& spawner = s.addComponent<PassengerSpawner>();
            spawner._typesOfPassengers.add(TemplateRef{person.ref(), "Walker"});
            configure(spawner);
        });
        ASSERT_TRUE(w.loadScene("Spawn"));
        // Both pointers come from the loaded scene and are null until build() has run, so each
        // test calls it first.
        gm = GameManager::instance.get();
        sp = w.find("Spawner")->getComponent<PassengerSpawner>();
    }
    std::vector<GameObject*> people() {
        std::vector<GameObject*> out;
        w.findAllWithTag("Person", out);
        return out;
    }
    void frames(float seconds, float dt = 0.02f) {
        for (int i = 0, n = int(std::lround(seconds / dt)); i < n; ++i) w.frame(dt);
    }
};

}  // namespace

// Watches the head count frame by frame and notes the time of each jump, which checks the size of
// a batch and its timing together.
TEST_F(Spawners, BatchesComeFifteenSecondsIntoPlayThenEverySixteen) {
    build([](PassengerSpawner&) {});
    // Longer than the first wait of 15 s, so a wait counted from the loading of the scene would
    // already have produced people.
    frames(20.0f);
    EXPECT_TRUE(people().empty()) << "nothing spawns before play";
    EXPECT_FALSE(sp->isSpawnStarted);
    gm->setIsPlaying(true);
    const float start = w.time();
    std::vector<float> batches;
    size_t seen = 0;
    while (w.time() - start < 50.0f) {
        w.frame(0.02f);
        const size_t now = people().size();
        if (now != seen) {
            // The count is compared after each single frame, so a batch spread over several frames
            // would show up here as steps smaller than five.
            EXPECT_EQ(now - seen, 5u) << "a whole batch spawns in one frame";
            batches.push_back(w.time() - start);
            seen = now;
        }
    }
    ASSERT_EQ(batches.size(), 3u);
    // 15, then 15 + 16 = 31, then 47. The next batch would come at 63, after the loop has ended at
    // 50, so three is the exact number.
    const float expected[] = {15.0f, 31.0f, 47.0f};
    // The routine starts on the first frame of play and each wait ends on the first frame after
    // its time, so the batches drift later by up to a frame per wait.
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(batches[i], expected[i], 0.03f * float(2 * i + 2)) << i;
    // The field holds 1 once spawning is under way. A test that sets it to 1 beforehand gets its
    // first batch after about a second.
    EXPECT_EQ(sp->_firstSpawnTime, 1);
    for (GameObject* p : people()) EXPECT_EQ(p->name(), "Walker(Clone)");
}

TEST_F(Spawners, AreaOffsetsRunFromMinusFiveToFourInWholeUnits) {
    build([](PassengerSpawner& s) {
        s._isAreaSpawner = true;
        // Each offset has ten possible values. With 400 draws the chance that a given one does not
        // turn up is about 0.9 to the power 400, so the checks on both ends are not left to luck.
        s._passengerSpawnCount = 400;
        s._firstSpawnTime = 1;
    });
    gm->setIsPlaying(true);
    frames(1.1f);
    const auto all = people();
    ASSERT_EQ(all.size(), 400u);
    std::set<int> xs, zs;
    for (GameObject* p : all) {
        const Vec3 at = p->transform().position();
        // The spawner stands at the origin, so a person's position is the offset itself and can be
        // tested for being whole without subtracting anything.
        EXPECT_EQ(at.x, std::round(at.x));
        EXPECT_EQ(at.z, std::round(at.z));
        EXPECT_EQ(at.y, 0.0f);
        xs.insert(int(at.x));
        zs.insert(int(at.z));
        const float yaw = p->transform().eulerAngles().y;
        // The yaw has been through a quaternion and back, which costs some precision, so it is
        // compared with a small tolerance while the positions are compared exactly.
        EXPECT_NEAR(yaw, std::round(yaw), 1e-2f) << "whole degrees";
    }
    EXPECT_EQ(*xs.begin(), -5);
    EXPECT_EQ(*xs.rbegin(), 4) << "the upper bound is excluded";
    EXPECT_EQ(*zs.begin(), -5);
    EXPECT_EQ(*zs.rbegin(), 4);
    EXPECT_EQ(xs.size(), 10u);
}

TEST_F(Spawners, PointSpawnerPutsTheWholeBatchOnItsSpotFacingRandomWays) {
    build([](PassengerSpawner& s) { s._isPassengerMoving = true; }, {3, 1, 7});
    gm->setIsPlaying(true);
    // Stops a few frames after the batch is due. People are already walking, so a longer run would
    // take them out of the 0.05 tolerance around the spawn point.
    frames(15.05f);
    const auto all = people();
    ASSERT_EQ(all.size(), 5u);
    std::set<int> yaws;
    for (GameObject* p : all) {
        EXPECT_TRUE(approxEqual(p->transform().position(), {3, 1, 7}, 0.05f)) << "walked at most a frame";
        EXPECT_TRUE(p->getComponent<Passenger>()->isMoving);
        // An angle just below 360 rounds up to 360; the remainder counts it as 0, so one direction
        // is not taken for two.
        yaws.insert(int(std::lround(p->transform().eulerAngles().y)) % 360);
    }
    EXPECT_GT(yaws.size(), 1u);
}

// One row of the table. The test runs a full minute of play for each row, so expected is the total
// over the batches that the row lets through.
struct SpawnCase {
    const char* name;
    bool emptyList;
    int32_t count;
    bool area;
    int32_t half;     // _xPositionValue and _zPositionValue
    float endAt;      // seconds of play when the level ends; < 0: never
    size_t expected;  // people after 60 s of play
};

class SpawnCases : public Spawners, public ::testing::WithParamInterface<SpawnCase> {};

TEST_P(SpawnCases, SpawnsWhatTheCaseAllows) {
    const SpawnCase c = GetParam();
    build(
        [&](PassengerSpawner& s) {
            if (c.emptyList) s._typesOfPassengers.clear();
            s._passengerSpawnCount = c.count;
            s._isAreaSpawner = c.area;
            s._xPositionValue = s._zPositionValue = c.half;
        },
        {2, 0, -3});
    gm->setIsPlaying(true);
    Trace::instance().captureToMemory();
    const float start = w.time();
    while (w.time() - start < 60.0f) {
        if (c.endAt >= 0 && w.time() - start >= c.endAt && !gm->IsEndOfLevel()) {
            gm->setIsPlaying(false);
            gm->setIsEndOfLevel(true);
        }
        w.frame(0.02f);
    }
    const std::string trace = Trace::instance().captured();
    Trace::instance().close();
    EXPECT_TRUE(sp->isSpawnStarted);
    const auto all = people();
    EXPECT_EQ(all.size(), c.expected);
    if (c.area && c.half == 0)
        for (GameObject* p : all) EXPECT_TRUE(approxEqual(p->transform().position(), {2, 0, -3}));
    if (c.expected > 0)
        EXPECT_NE(trace.find(R"("type":"people.spawn","spawner":"Spawner","count":)" + std::to_string(c.count)),
                  std::string::npos)
            << trace;
    else EXPECT_EQ(trace.find("people.spawn"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, SpawnCases,
                         ::testing::Values(SpawnCase{"defaults", false, 5, false, 5, -1,
                                                     15},  // batches at 15, 31 and 47 s
                                           SpawnCase{"emptyTemplateList", true, 5, false, 5, -1, 0},
                                           SpawnCase{"countZero", false, 0, false, 5, -1, 0},
                                           SpawnCase{"countNegative", false, -3, false, 5, -1, 0},
                                           SpawnCase{"endDuringFirstWait", false, 5, false, 5, 10.0f, 0},
                                           SpawnCase{"endAfterFirstBatch", false, 5, false, 5, 20.0f, 5},
                                           SpawnCase{"areaOfZeroIsAPoint", false, 4, true, 0, -1, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A level that places its points with the random sequencer; the player's car waits far
// from the placement square, and the match screen has the sequencer's countdown.
struct RandomPoints : ::testing::Test {
    gametest::FreshStore store;
    World w;
    GameManager* gm = nullptr;
    PointSpawner* ps = nullptr;
    PointSpawnerClock* clock = nullptr;
    GameObject* car = nullptr;

    void SetUp() override {
        w.registerScene("Random Points", [](World& w) {
            gametest::addCars(w).transform().setPosition({0, 0, -60});
            w.create("GameManager").addComponent<GameManager>();
            // Builds one kind of point as a template. The template's name matters, because the
            // placed copies carry it with "(Clone)" added and the tests tell ordinary and last
            // points apart by it.
            auto point = [&](const std::string& name) -> GameObject& {
                GameObject& t = w.createTemplate(name);
                t.setTag("AssemblyPoint");
                auto& box = t.addComponent<BoxCollider>();
                box.isTrigger = true;
                box.size = {4, 2, 4};
                t.addComponent<AssemblyPoint>();
                return t;
            };
            GameObject& ordinary = point("AssemblyPoint");
            GameObject& last = point("LastAssemblyPoint");
            GameObject& s = w.create("Points");
            // Points are placed 5 above the spawner, so this height puts them on the ground at y =
            // 0.
            s.transform().setPosition({0, -5, 0});
            auto& ps = s.addComponent<PointSpawner>();
            ps._pointCount = 3;
            ps._assemblyPoint = TemplateRef{ordinary.ref(), "AssemblyPoint"};
            ps._lastAssemblyPoint = TemplateRef{last.ref(), "LastAssemblyPoint"};
            // The part that is shown and hidden is a separate object from the one with the clock
            // component. Hiding it therefore does not switch off the component that has to show it
            // again.
            GameObject& shown = w.create("Clock");
            auto& c = w.create("ClockUI").addComponent<PointSpawnerClock>();
            c.clock = shown.ref();
            c.clockText = &w.create("ClockText", &shown).addComponent<Text>();
            c.clockImage = &w.create("ClockImage", &shown).addComponent<Image>();
        });
        ASSERT_TRUE(w.loadScene("Random Points"));
        gm = GameManager::instance.get();
        ps = PointSpawner::instance.get();
        clock = w.find("ClockUI")->getComponent<PointSpawnerClock>();
        car = w.find("PlayerCar");
    }
    // Goes through the reference on each call, so use it only after SetUp has loaded the scene.
    GameObject& shownClock() { return *clock->clock; }
    const std::string& clockText() { return clock->clockText->text; }
};

}  // namespace

TEST_F(RandomPoints, PointsComeFifteenSecondsIntoPlayThenEverySixteenAndTheLastEndsTheLevelAfterAContact) {
    // Six seconds of frames without play. Neither the point counter nor the clock may move in that
    // time.
    for (int i = 0; i < 300; ++i) w.frame(0.02f);
    EXPECT_EQ(ps->_currentPointCount, 0) << "nothing is placed before play";
    EXPECT_FALSE(shownClock().activeSelf());
    gm->setIsPlaying(true);
    const float start = w.time();
    // Values are copied out when a point appears, because the ordinary points are gone again by
    // the time they are checked.
    struct Opening {
        std::string name;
        float at;
        Vec3 where;
        float life;
    };
    std::vector<Opening> openings;
    Ref<GameObject> seen;
    while (w.time() - start < 50.0f) {
        w.frame(0.02f);
        // A new point is recognised by differing from the last one seen. Between points the
        // reference is empty, so exists() is asked first.
        if (ps->currentAssemblyPoint.exists() && !(ps->currentAssemblyPoint == seen)) {
            seen = ps->currentAssemblyPoint;
            openings.push_back({seen->name(), w.time() - start, seen->transform().position(),
                                seen->getComponent<AssemblyPoint>()->destroyTime});
            EXPECT_TRUE(openAssemblyPoint() == seen) << "trains and passengers see the placed point";
            w.frame(0.02f);  // points are placed by a routine, after the clock's frame tick
            EXPECT_TRUE(shownClock().activeSelf());
            EXPECT_EQ(clockText(), openings.back().life == 30.0f ? "30" : "10");
        }
    }
    ASSERT_EQ(openings.size(), 3u);
    // The third point opens at about 47 s and lives for 30 s. It is therefore still there when the
    // loop ends at 50 and the car is sent to it.
    const float times[] = {15.0f, 31.0f, 47.0f};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(openings[i].at, times[i], 0.03f * float(2 * i + 2));
        const Vec3 p = openings[i].where;
        EXPECT_EQ(p.y, 0.0f) << "the spawner's height plus 5";
        EXPECT_EQ(p.x, std::round(p.x));
        EXPECT_GE(p.x, -5.0f);
        EXPECT_LE(p.x, 4.0f);
        EXPECT_GE(p.z, -5.0f);
        EXPECT_LE(p.z, 4.0f);
    }
    EXPECT_EQ(openings[0].name, "AssemblyPoint(Clone)");
    EXPECT_EQ(openings[1].life, 10.0f);
    EXPECT_EQ(openings[2].name, "LastAssemblyPoint(Clone)");
    EXPECT_EQ(openings[2].life, 30.0f);
    EXPECT_EQ(ps->_currentPointCount, 3);

    // A car reaches the last point: the countdown to the end starts, in the end colour.
    EXPECT_FALSE(ps->isContactForEnding);
    // The car is put straight onto the point. Of the two frames that follow, one lets the contact
    // happen and the other lets the clock show it.
    car->transform().setPosition(ps->currentAssemblyPoint->transform().position());
    w.frame(0.02f);
    w.frame(0.02f);
    ASSERT_TRUE(ps->isContactForEnding);
    const float contact = w.time();
    EXPECT_EQ(clockText(), "30");
    EXPECT_TRUE(clock->clockText->color == clock->endColor);
    // The 40 s limit only keeps the loop from running on if the level fails to end; the time
    // itself is checked below.
    while (!gm->IsEndOfLevel() && w.time() - contact < 40.0f) {
        w.frame(0.02f);
        // Frames are 0.02 s apart, so this picks out about one frame, the one nearest to the
        // middle of the countdown.
        if (std::fabs(w.time() - contact - 15.0f) < 0.01f) EXPECT_EQ(clockText(), "15");
    }
    // The 30 s run from the contact and not from the placing of the point. A contact at about 50 s
    // ends the level near 80, later than the 77 at which an untouched point ends it.
    EXPECT_NEAR(w.time() - contact, 30.0f, 0.05f);
    EXPECT_FALSE(gm->IsPlaying());
    // Still reads 30 after the countdown has run out, so do not take it for the time that is left.
    EXPECT_EQ(ps->EndTimer(), 30.0f);
    w.frame(0.02f);
    EXPECT_FALSE(shownClock().activeSelf());
}

// The car is left at z = -60 throughout, so no contact can start the countdown and only the
// point's own life can end the level.
TEST_F(RandomPoints, ALastPointNobodyReachedEndsTheLevelWhenItsLifeRunsOut) {
    gm->setIsPlaying(true);
    const float start = w.time();
    while (!gm->IsEndOfLevel() && w.time() - start < 120.0f) w.frame(0.02f);
    // Placed at 47 s, gone 30 s later; the level would otherwise wait for a contact forever.
    EXPECT_NEAR(w.time() - start, 77.0f, 0.2f);
    w.frame(0.02f);
    EXPECT_FALSE(shownClock().activeSelf()) << "nothing left to count down";
}

TEST_F(RandomPoints, TheClockCountsAPointsLifeAndHidesBetweenPoints) {
    gm->setIsPlaying(true);
    // Stops as soon as a point is open; 800 frames, or 16 s, is merely the upper limit. The ASSERT
    // then guards the reads below.
    for (int i = 0; i < 800 && !ps->currentAssemblyPoint.exists(); ++i) w.frame(0.02f);  // about 15 s
    ASSERT_TRUE(ps->currentAssemblyPoint.exists());
    w.frame(0.02f);
    EXPECT_EQ(clockText(), "10");
    EXPECT_NEAR(clock->clockImage->fillAmount, 1.0f, 0.01f);
    const Color plain = clock->clockText->color;
    // 250 frames are 5 s, half of the 10 s life: the text is padded to two digits as "05", the
    // ring is half full and the colour is unchanged.
    for (int i = 0; i < 250; ++i) w.frame(0.02f);
    EXPECT_EQ(clockText(), "05");
    EXPECT_NEAR(clock->clockImage->fillAmount, 0.5f, 0.01f);
    EXPECT_TRUE(clock->clockText->color == plain);
    // Six more seconds pass the end of this point at about 25 s but stay short of the next one at
    // 31, so the clock is looked at in the gap.
    for (int i = 0; i < 300; ++i) w.frame(0.02f);
    EXPECT_FALSE(ps->currentAssemblyPoint.exists());
    EXPECT_FALSE(shownClock().activeSelf());
}
