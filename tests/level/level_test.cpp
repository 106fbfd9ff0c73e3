#include <gtest/gtest.h>

#include "game/fixtures.h"
#include "game/recording_links.h"
#include "level/assembly_point.h"
#include "level/passenger.h"
#include "level/point_spawner_manual.h"
#include "platform/core/trace.h"
#include "screens/ui_manager.h"

using namespace convoy;
using namespace game;

namespace {

struct Level : ::testing::Test {
    gametest::FreshStore store;
    gametest::RecordingLinks links;
    World w;
    PointSpawnerManual* seq = nullptr;
    GameManager* gm = nullptr;
    UIManager* ui = nullptr;
    int pointCount = 3;

    void build(const std::string& scene = "Level 1") {
        w.registerScene(scene, [this](World& w) {
            gametest::addCars(w);
            w.create("GameManager").addComponent<GameManager>();
            auto& ui = w.create("UI").addComponent<UIManager>();
            GameObject& clock = w.create("Clock");
            ui.lastPointLifeTimer = clock.ref();
            ui.lastPointLifeTimeText = w.create("ClockText", &clock).ref();
            ui.lastPointLifeTimerImage = w.create("ClockImage", &clock).ref();
            auto& seq = w.create("Points").addComponent<PointSpawnerManual>();
            for (int i = 0; i < pointCount; ++i) {
                GameObject& p = w.create("Point" + std::to_string(i));
                p.setTag("AssemblyPoint");
                p.addComponent<AssemblyPoint>();
                p.setActive(false);
                seq.points.add(p.ref());
            }
            GameObject& last = w.create("LastAssemblyPoint");
            last.setTag("AssemblyPoint");
            last.addComponent<AssemblyPoint>();
            last.setActive(false);
            seq.lastPoint = last.ref();
        });
        ASSERT_TRUE(w.loadScene(scene));
        seq = PointSpawnerManual::instance.get();
        gm = GameManager::instance.get();
        ui = UIManager::instance.get();
    }
    void frames(float seconds, float dt = 0.02f) {
        for (int i = 0, n = int(std::lround(seconds / dt)); i < n; ++i) w.frame(dt);
    }
};

}  // namespace

TEST_F(Level, PointsOpenOnTheDefaultTimelineAndTheLevelEnds) {
    Trace::instance().captureToMemory();
    build();
    frames(5.0f);
    EXPECT_EQ(seq->_currentPointCount, 0);  // waiting for play: the clock stands still
    ui->IsPlayingTrue();
    const float start = w.time();
    std::vector<std::pair<std::string, float>> openings;
    Ref<GameObject> lastSeen;
    float endedAt = -1;
    while (w.time() - start < 110.0f && endedAt < 0) {
        w.frame(0.02f);
        if (seq->currentAssemblyPoint.exists() && !(seq->currentAssemblyPoint == lastSeen)) {
            lastSeen = seq->currentAssemblyPoint;
            openings.emplace_back(lastSeen->name(), w.time() - start);
        }
        if (gm->IsEndOfLevel()) endedAt = w.time() - start;
    }
    const std::vector<std::pair<std::string, float>> expected = {
        {"Point0", 1.0f}, {"Point1", 31.0f}, {"Point2", 61.0f}, {"LastAssemblyPoint", 91.0f}};
    ASSERT_EQ(openings.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(openings[i].first, expected[i].first);
        // Each opening can drift later by up to a frame (the overshoot is dropped).
        EXPECT_NEAR(openings[i].second, expected[i].second, 0.02f * float(i + 1) + 1e-3f);
    }
    EXPECT_NEAR(endedAt, 101.0f, 0.1f);
    EXPECT_FALSE(gm->IsPlaying());
    const std::string& trace = Trace::instance().captured();
    EXPECT_NE(trace.find(R"("type":"point.open","name":"Point1")"), std::string::npos);
    EXPECT_NE(trace.find(R"("type":"level.end","scores":[0,0,0,0,0])"), std::string::npos) << trace;
    size_t first = trace.find("level.end");
    EXPECT_EQ(trace.find("level.end", first + 1), std::string::npos);  // once only
    Trace::instance().close();
    // Opened points destroy themselves after lifeTime.
    EXPECT_EQ(w.find("Point0"), nullptr);
}

TEST_F(Level, ClockShowsTheRemainingLifeAndHidesInPauses) {
    build();
    ui->IsPlayingTrue();
    GameObject& clock = *ui->lastPointLifeTimer;
    GameObject& text = *ui->lastPointLifeTimeText;
    frames(0.5f);
    EXPECT_FALSE(clock.activeSelf());  // before the first point
    frames(0.52f);                      // the first point has just opened
    EXPECT_TRUE(clock.activeSelf());
    EXPECT_EQ(links.texts[text.ref()], "10");
    frames(5.0f);
    EXPECT_EQ(links.texts[text.ref()], "05");
    frames(5.2f);
    EXPECT_FALSE(clock.activeSelf());  // the pause before the next point
    EXPECT_EQ(links.colours.count(text.ref()), 0u);
}

TEST_F(Level, LastPointTurnsTheClockRed) {
    pointCount = 0;
    build();
    ui->IsPlayingTrue();
    frames(30.1f);
    ASSERT_TRUE(seq->currentAssemblyPoint == seq->lastPoint);
    const Color c = links.colours[ui->lastPointLifeTimeText];
    EXPECT_NEAR(c.r, 250.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(c.g, 125.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(c.b, 87.0f / 255.0f, 1e-6f);
    EXPECT_EQ(c.a, 1.0f);
    EXPECT_EQ(links.colours.count(ui->lastPointLifeTimerImage), 1u);
}

TEST_F(Level, PausingStopsTheTimer) {
    build();
    ui->IsPlayingTrue();
    frames(0.5f);
    const float before = seq->timer;
    w.setTimeScale(0.0f);
    frames(3.0f);
    EXPECT_EQ(seq->timer, before);
    w.setTimeScale(1.0f);
    frames(0.6f);
    EXPECT_EQ(seq->_currentPointCount, 1);
}

TEST_F(Level, CarEnteringTheLastPointMarksItButDoesNotEndTheLevel) {
    pointCount = 0;
    build();
    ui->IsPlayingTrue();
    frames(30.1f);
    GameObject& last = *seq->lastPoint;
    GameObject& stranger = w.create("Stranger");
    stranger.setTag("Person");
    last.getComponent<AssemblyPoint>()->onTriggerBegin(gametest::contactWith(stranger));
    EXPECT_FALSE(last.getComponent<AssemblyPoint>()->isContactForEnding);
    last.getComponent<AssemblyPoint>()->onTriggerBegin(gametest::contactWith(*w.find("EnemyTwo")));
    EXPECT_TRUE(last.getComponent<AssemblyPoint>()->isContactForEnding);
    w.frame(0.02f);
    EXPECT_TRUE(seq->isContactForEnding);
    EXPECT_FALSE(gm->IsEndOfLevel());
}

TEST_F(Level, TutorialLevelWaitsForTheTutorial) {
    build("Tutorial Level");
    ui->IsPlayingTrue();
    frames(3.0f);
    EXPECT_EQ(seq->timer, 0.0f);
    EXPECT_EQ(seq->_currentPointCount, 0);
    EXPECT_FALSE(seq->lastPointActive);
}

// --- passengers --------------------------------------------------------------------------

namespace {

struct People : Level {
    GameObject& person(const std::string& name, bool moving) {
        GameObject& p = w.create(name);
        p.setTag("Person");
        auto& c = p.addComponent<Passenger>();
        c.isMoving = moving;
        c.soundOfAssemblyTransport = w.create(name + "DeliverySound", &p).ref();
        c.soundOfcPickUp = w.create(name + "PickUpSound", &p).ref();
        c.FXOfcPickUp = w.create(name + "PickUpFX", &p).ref();
        c._trails.add(w.create(name + "Trail0", &p).ref());
        c._trails.add(w.create(name + "Trail1", &p).ref());
        return p;
    }
};

}  // namespace

TEST_F(People, TagStatesDriveAnimatorTrailsColliderAndGravity) {
    build();
    ui->IsPlayingTrue();
    GameObject& standing = person("Standing", false);
    GameObject& walker = person("Walker", true);
    w.frame(0.02f);
    EXPECT_TRUE(links.animBool(standing, "Idle1"));
    EXPECT_FALSE(links.animBool(standing, "Walk"));
    EXPECT_TRUE(links.animBool(walker, "Walk"));
    EXPECT_FALSE(links.animBool(walker, "OnTrailer"));
    auto* pc = walker.getComponent<Passenger>();
    EXPECT_TRUE(links.particles[pc->_trails[0]]);
    EXPECT_TRUE(links.gravity[walker.ref()]);

    walker.setTag("AvailablePerson");
    w.frame(0.02f);
    EXPECT_TRUE(links.animBool(walker, "OnTrailer"));
    EXPECT_FALSE(links.animBool(walker, "Walk"));
    EXPECT_FALSE(links.animBool(walker, "Idle1"));
    EXPECT_FALSE(links.particles[pc->_trails[1]]);
    EXPECT_FALSE(links.gravity[walker.ref()]);
}

TEST_F(People, WalkingPersonGoesStraightAheadOnlyWhilePlaying) {
    build();
    GameObject& p = person("Walker", true);
    frames(1.0f);
    EXPECT_TRUE(approxEqual(p.transform().position(), {0, 0, 0}));
    ui->IsPlayingTrue();
    frames(1.0f);
    EXPECT_NEAR(p.transform().position().z, 1.0f, 1e-3f);
}

TEST_F(People, ObstaclesTurnByOneHundredTwentyDegrees) {
    build();
    GameObject& p = person("Walker", true);
    p.transform().setEulerAngles({10, 30, 0});
    GameObject& wall = w.create("Wall");
    wall.setTag("MapBoundary");
    GameObject& bench = w.create("Bench");
    bench.setTag("Untagged");
    auto* pc = p.getComponent<Passenger>();
    const Quat start = p.transform().rotation();
    pc->onContactBegin(gametest::contactWith(bench));
    EXPECT_TRUE(approxEqual(p.transform().eulerAngles(), start.euler(), 1e-3f));
    pc->onContactBegin(gametest::contactWith(wall));
    Vec3 e = p.transform().eulerAngles();
    EXPECT_NEAR(e.y, 150.0f, 1e-3f);
    EXPECT_NEAR(e.x, 10.0f, 1e-3f);
    wall.setTag("Stone");
    pc->onTriggerBegin(gametest::contactWith(wall));
    wall.setTag("Obstacle");
    pc->onContactBegin(gametest::contactWith(wall));
    // Three turns bring it back to its first heading.
    EXPECT_NEAR(std::fabs(dot(p.transform().forward(), start * Vec3::forward())), 1.0f, 1e-4f);
    EXPECT_GT(dot(p.transform().forward(), start * Vec3::forward()), 0.999f);
}

TEST_F(People, PersonWalkingIntoAPointIsDeliveredOnFootAndVanishes) {
    build();
    ui->IsPlayingTrue();
    GameObject& p = person("Walker", false);
    GameObject& point = w.create("Zone");
    point.setTag("AssemblyPoint");
    point.transform().setPosition({0, 0, 1});
    p.getComponent<Passenger>()->onTriggerBegin(gametest::contactWith(point));
    w.frame(0.02f);
    EXPECT_EQ(p.tag(), "TransportedPerson");
    auto* pc = p.getComponent<Passenger>();
    EXPECT_TRUE(pc->pointMoveTime == 1 || pc->pointMoveTime == 2);
    Ref<GameObject> ref = p.ref();
    frames(1.5f);
    EXPECT_FALSE(ref.exists());
    EXPECT_EQ(gm->PlayerScore(), 0);
}

TEST_F(People, DeliverySoundStartsOnceAndWaitsForABusySource) {
    build();
    GameObject& p = person("Rider", false);
    GameObject& point = w.create("Zone");
    point.setTag("AssemblyPoint");
    point.transform().setPosition({0, 0, 100});
    auto* pc = p.getComponent<Passenger>();
    pc->target = point.ref();
    links.soundBusy[pc->soundOfAssemblyTransport] = true;
    p.setTag("TransportedPerson");
    w.frame(0.02f);
    EXPECT_EQ(links.soundPlays[pc->soundOfAssemblyTransport], 0);
    links.soundBusy[pc->soundOfAssemblyTransport] = false;
    frames(0.5f);
    EXPECT_EQ(links.soundPlays[pc->soundOfAssemblyTransport], 1);
    float pitch = links.pitches[pc->soundOfAssemblyTransport];
    EXPECT_GE(pitch, 0.6f);
    EXPECT_LE(pitch, 1.4f);
}

TEST_F(People, DeliveredPassengerWhosePointIsGoneIsDestroyedThatFrame) {
    build();
    GameObject& p = person("Rider", false);
    auto* pc = p.getComponent<Passenger>();
    GameObject& point = w.create("OldZone");
    pc->target = point.ref();
    pc->onPoint = true;
    p.setTag("AvailablePerson");
    Ref<GameObject> ref = p.ref();
    w.destroy(point);
    w.frame(0.02f);
    EXPECT_TRUE(ref.exists());  // riding: nothing happens
    ref->setTag("TransportedPerson");
    w.frame(0.02f);
    EXPECT_FALSE(ref.exists());
}

TEST_F(People, PickUpSoundIsThePlayersAndTheEffectEveryCars) {
    build();
    GameObject& a = person("A", false);
    GameObject& b = person("B", false);
    auto* pa = a.getComponent<Passenger>();
    auto* pb = b.getComponent<Passenger>();
    pa->onTriggerBegin(gametest::contactWith(*w.find("PlayerCar")));
    pb->onTriggerBegin(gametest::contactWith(*w.find("EnemyOne")));
    EXPECT_EQ(links.soundPlays[pa->soundOfcPickUp], 1);
    EXPECT_TRUE(links.particles[pa->FXOfcPickUp]);
    EXPECT_EQ(links.soundPlays[pb->soundOfcPickUp], 0);
    EXPECT_TRUE(links.particles[pb->FXOfcPickUp]);
}
