#include <gtest/gtest.h>

#include "game/fixtures.h"
#include "level/assembly_point.h"
#include "level/passenger.h"
#include "level/point_spawner_manual.h"
#include "level/ui_manager.h"
#include "platform/anim/anim.h"
#include "platform/audio/audio.h"
#include "platform/core/trace.h"
#include "platform/render/effects.h"
#include "platform/ui/ui.h"
#include "train/player_actions.h"

using namespace convoy;
using namespace game;

namespace {

struct Level : ::testing::Test {
    gametest::FreshStore store;
    gametest::ShippedSounds sounds;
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
            ui.lastPointLifeTimeText = &w.create("ClockText", &clock).addComponent<Text>();
            ui.lastPointLifeTimerImage = &w.create("ClockImage", &clock).addComponent<Image>();
            auto& seq = w.create("Points").addComponent<PointSpawnerManual>();
            for (int i = 0; i < pointCount; ++i) {
                GameObject& p = gametest::addBox(w, "Point" + std::to_string(i), "AssemblyPoint",
                                                 {-100.0f * float(i + 1), 0, 0}, {4, 4, 4}, true);
                p.addComponent<AssemblyPoint>();
                p.setActive(false);
                seq.points.add(p.ref());
            }
            GameObject& last = gametest::addBox(w, "LastAssemblyPoint", "AssemblyPoint", {0, 0, -100}, {4, 4, 4}, true);
            last.setLayer(w.layerFromName("Ignore Raycast"));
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
    Text& text = *ui->lastPointLifeTimeText;
    const Color plain = text.color;
    frames(0.5f);
    EXPECT_FALSE(clock.activeSelf());  // before the first point
    frames(0.52f);                     // the first point has just opened
    EXPECT_TRUE(clock.activeSelf());
    EXPECT_EQ(text.text, "10");
    frames(5.0f);
    EXPECT_EQ(text.text, "05");
    frames(5.2f);
    EXPECT_FALSE(clock.activeSelf());  // the pause before the next point
    EXPECT_TRUE(text.color == plain);  // only the last point turns it red
}

TEST_F(Level, LastPointTurnsTheClockRed) {
    pointCount = 0;
    build();
    ui->IsPlayingTrue();
    frames(30.1f);
    ASSERT_TRUE(seq->currentAssemblyPoint == seq->lastPoint);
    for (Color c : {ui->lastPointLifeTimeText->color, ui->lastPointLifeTimerImage->color}) {
        EXPECT_NEAR(c.r, 250.0f / 255.0f, 1e-6f);
        EXPECT_NEAR(c.g, 125.0f / 255.0f, 1e-6f);
        EXPECT_NEAR(c.b, 87.0f / 255.0f, 1e-6f);
        EXPECT_EQ(c.a, 1.0f);
    }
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
    const Vec3 inside = last.transform().position();
    // Someone who is not a car walks in: nothing.
    GameObject& stranger = w.create("Stranger");
    stranger.setTag("Person");
    stranger.transform().setPosition(inside);
    auto& body = stranger.addComponent<Rigidbody>();
    body.isKinematic = true;
    stranger.addComponent<SphereCollider>();
    w.frame(0.02f);
    EXPECT_FALSE(last.getComponent<AssemblyPoint>()->isContactForEnding);
    w.find("EnemyTwo")->transform().setPosition(inside);
    w.frame(0.02f);
    EXPECT_TRUE(last.getComponent<AssemblyPoint>()->isContactForEnding);
    w.frame(0.02f);
    EXPECT_TRUE(seq->isContactForEnding);
    EXPECT_FALSE(gm->IsEndOfLevel());
    frames(10.0f);
    EXPECT_TRUE(gm->IsEndOfLevel());  // on the timer alone: 10 s after the opening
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

// People as the person template makes them: a body that falls while waiting, a trigger
// sphere, a smaller solid capsule as the sub-collider, an animator, two trails, two
// sounds and a pick-up effect. They stand on a ground.
struct People : Level {
    void build(const std::string& scene = "Level 1") {
        Level::build(scene);
        gametest::addBox(w, "Ground", "Ground", {0, -0.5f, 0}, {400, 1, 400});
        w.find("PlayerCar")->transform().setPosition({0, 0, -60});  // out of the people's way
    }
    GameObject& person(const std::string& name, bool moving, Vec3 at = {0, 1, 0}) {
        GameObject& p = w.create(name);
        p.setTag("Person");
        p.transform().setPosition(at);
        auto& rb = p.addComponent<Rigidbody>();
        rb.freezeRotation = true;
        auto& trigger = p.addComponent<SphereCollider>();
        trigger.radius = 0.5f;
        trigger.isTrigger = true;
        auto& sub = p.addComponent<CapsuleCollider>();
        sub.radius = 0.25f;
        sub.height = 1.0f;
        p.addComponent<Animator>();
        auto& c = p.addComponent<Passenger>();
        c.isMoving = moving;
        c.subCollider = &sub;
        auto sound = [&](const std::string& n, const char* clip) {
            GameObject& o = w.create(name + n, &p);
            o.addComponent<AudioSource>().clip = clip;
            return o.ref();
        };
        c.soundOfAssemblyTransport = sound("DeliverySound", "delivery");
        c.soundOfcPickUp = sound("PickUpSound", "pickup");
        GameObject& fx = w.create(name + "PickUpFX", &p);
        fx.addComponent<ParticleSystem>().playOnAwake = false;
        c.FXOfcPickUp = fx.ref();
        for (int i = 0; i < 2; ++i) {
            auto& trail = w.create(name + "Trail" + std::to_string(i), &p).addComponent<ParticleSystem>();
            trail.playOnAwake = false;
            c._trails.add(&trail);
        }
        return p;
    }
    static Animator& anim(GameObject& p) { return *p.getComponent<Animator>(); }
    static AudioSource& source(const Ref<GameObject>& o) { return *o->getComponent<AudioSource>(); }
    static ParticleSystem& effect(const Ref<GameObject>& o) { return *o->getComponent<ParticleSystem>(); }
};

}  // namespace

TEST_F(People, TagStatesDriveAnimatorTrailsColliderAndGravity) {
    build();
    ui->IsPlayingTrue();
    GameObject& standing = person("Standing", false, {-5, 1, 0});
    GameObject& walker = person("Walker", true, {5, 1, 0});
    w.frame(0.02f);
    EXPECT_TRUE(anim(standing).getBool("Idle1"));
    EXPECT_FALSE(anim(standing).getBool("Walk"));
    EXPECT_TRUE(anim(walker).getBool("Walk"));
    EXPECT_FALSE(anim(walker).getBool("OnTrailer"));
    auto* pc = walker.getComponent<Passenger>();
    EXPECT_TRUE(pc->_anim.get() == &anim(walker));
    EXPECT_TRUE(pc->_trails[0]->isPlaying());
    EXPECT_TRUE(pc->_trails[1]->isPlaying());
    EXPECT_TRUE(walker.getComponent<Rigidbody>()->useGravity);
    EXPECT_FALSE(pc->subCollider->isTrigger);

    walker.setTag("AvailablePerson");
    w.frame(0.02f);
    EXPECT_TRUE(anim(walker).getBool("OnTrailer"));
    EXPECT_FALSE(anim(walker).getBool("Walk"));
    EXPECT_FALSE(anim(walker).getBool("Idle1"));
    EXPECT_FALSE(pc->_trails[0]->isPlaying());
    EXPECT_FALSE(pc->_trails[1]->isPlaying());
    EXPECT_FALSE(walker.getComponent<Rigidbody>()->useGravity);
    EXPECT_TRUE(pc->subCollider->isTrigger);
}

TEST_F(People, WalkingPersonGoesStraightAheadOnlyWhilePlaying) {
    build();
    GameObject& p = person("Walker", true);
    frames(1.0f);
    EXPECT_NEAR(p.transform().position().x, 0.0f, 1e-3f);
    EXPECT_NEAR(p.transform().position().z, 0.0f, 1e-3f);
    ui->IsPlayingTrue();
    frames(1.0f);
    EXPECT_NEAR(p.transform().position().z, 1.0f, 1e-2f);
    EXPECT_NEAR(p.transform().position().x, 0.0f, 1e-3f);
}

TEST_F(People, ObstaclesTurnByOneHundredTwentyDegrees) {
    build();
    GameObject& p = person("Stander", false, {0, 1, 0});
    p.transform().setEulerAngles({10, 30, 0});
    frames(0.2f);  // settled on the ground
    const Quat start = p.transform().rotation();
    // Each wall stands 0.9 units from the person: its box reaches into the trigger sphere
    // (radius 0.5) but not the sub-collider (radius 0.25), so each gives one trigger contact.
    struct Step {
        const char* tag;
        float yaw;  // expected heading afterwards
    };
    const Step steps[] = {{"Untagged", 30}, {"MapBoundary", 150}, {"Stone", 270}, {"Ramp", 30}};
    float x = 20;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tag);
        const Vec3 at{x, p.transform().position().y, 0};
        gametest::addBox(w, std::string("Wall") + s.tag, s.tag, at + Vec3{0.9f, 0, 0}, {1, 4, 1});
        p.transform().setPosition(at);
        w.frame(0.02f);
        const Vec3 e = p.transform().eulerAngles();
        EXPECT_NEAR(e.y, s.yaw, 1e-2f);
        EXPECT_NEAR(e.x, 10.0f, 1e-2f);
        x += 20;
    }
    // Three turns brought it back to its first heading.
    EXPECT_GT(dot(p.transform().forward(), start * Vec3::forward()), 0.999f);
    // A wall touching the solid sub-collider too turns it once per contact kind.
    const Vec3 at{x, p.transform().position().y, 0};
    gametest::addBox(w, "WallObstacle", "Obstacle", at + Vec3{0.6f, 0, 0}, {1, 4, 1});
    p.transform().setPosition(at);
    w.frame(0.02f);
    EXPECT_NEAR(p.transform().eulerAngles().y, 270.0f, 1e-2f);
}

TEST_F(People, PersonWalkingIntoAPointIsDeliveredOnFootAndVanishes) {
    build();
    ui->IsPlayingTrue();
    GameObject& p = person("Walker", true, {0, 1, 0});
    GameObject& point = gametest::addBox(w, "Zone", "AssemblyPoint", {0, 1, 3}, {2, 2, 2}, true);
    Ref<GameObject> ref = p.ref();
    auto* pc = p.getComponent<Passenger>();
    // It walks ahead (+z) into the zone's trigger.
    for (int i = 0; i < 200 && p.tag() == "Person"; ++i) w.frame(0.02f);
    ASSERT_EQ(p.tag(), "TransportedPerson");
    EXPECT_TRUE(pc->onPoint);
    EXPECT_TRUE(pc->target == point.ref());
    EXPECT_TRUE(pc->pointMoveTime == 1 || pc->pointMoveTime == 2);
    w.frame(0.02f);  // the delivery sound starts on the frame after the tag changed
    EXPECT_TRUE(source(pc->soundOfAssemblyTransport).isPlaying());
    frames(3.0f);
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
    AudioSource& sound = source(pc->soundOfAssemblyTransport);
    sound.play();  // busy with an earlier delivery
    ASSERT_TRUE(sound.isPlaying());
    p.setTag("TransportedPerson");
    w.frame(0.02f);
    EXPECT_FALSE(pc->isOnAssemblySoundPlay);
    EXPECT_EQ(sound.pitch, 1.0f);  // untouched while busy
    frames(0.7f);                  // the clip (0.6 s) has ended; the next frame starts it
    EXPECT_TRUE(pc->isOnAssemblySoundPlay);
    EXPECT_GE(sound.pitch, 0.6f);
    EXPECT_LE(sound.pitch, 1.4f);
    EXPECT_NE(sound.pitch, 1.0f);
    // Started once: it plays out and is never started again.
    frames(3.0f);
    EXPECT_FALSE(sound.isPlaying());
    EXPECT_EQ(p.tag(), "TransportedPerson");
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
    GameObject& a = person("A", false, {-30, 1, -30});
    GameObject& b = person("B", false, {30, 1, -30});
    w.frame(0.02f);
    auto* pa = a.getComponent<Passenger>();
    auto* pb = b.getComponent<Passenger>();
    w.find("PlayerCar")->transform().setPosition(a.transform().position());
    w.find("EnemyOne")->transform().setPosition(b.transform().position());
    w.frame(0.02f);
    EXPECT_TRUE(source(pa->soundOfcPickUp).isPlaying());
    EXPECT_GE(source(pa->soundOfcPickUp).pitch, 0.8f);
    EXPECT_LE(source(pa->soundOfcPickUp).pitch, 1.2f);
    EXPECT_TRUE(effect(pa->FXOfcPickUp).isPlaying());
    EXPECT_FALSE(source(pb->soundOfcPickUp).isPlaying());
    EXPECT_TRUE(effect(pb->FXOfcPickUp).isPlaying());
}

TEST_F(People, PickUpPlaysEvenThoughTheCarBoardsInTheSameContact) {
    build();
    GameObject& car = *w.find("PlayerCar");
    auto& train = car.addComponent<PlayerActions>();
    for (int k = 0; k < 4; ++k) train.Seats.add(w.create("Seat" + std::to_string(k), &car).ref());
    GameObject& p = person("P", false, {-30, 1, -30});
    w.frame(0.02f);
    car.transform().setPosition(p.transform().position());
    w.frame(0.02f);
    ASSERT_EQ(p.tag(), "AvailablePerson");  // boarded by the car's side of the contact
    auto* pc = p.getComponent<Passenger>();
    EXPECT_TRUE(source(pc->soundOfcPickUp).isPlaying());
    EXPECT_TRUE(effect(pc->FXOfcPickUp).isPlaying());
}

// A car meets people first through its pick-up zone, a larger untagged trigger on a child
// of the car; the person standing just ahead of the bumper touches only that zone.
TEST_F(People, PickUpPlaysWhenOnlyTheCarsPickUpZoneTouches) {
    build();
    struct Case {
        const char* car;
        bool sound;
    } cases[] = {{"PlayerCar", true}, {"EnemyOne", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.car);
        GameObject& car = *w.find(k.car);
        GameObject& zone = w.create(std::string(k.car) + "PickupZone", &car);
        auto& box = zone.addComponent<BoxCollider>();
        box.isTrigger = true;
        box.size = {1.4f, 1, 1.8f};  // the body is 1 x 1 x 1
        auto& train = car.addComponent<PlayerActions>();
        for (int s = 0; s < 4; ++s)
            train.Seats.add(w.create(std::string(k.car) + "Seat" + std::to_string(s), &car).ref());
        GameObject& p = person(std::string(k.car) + "Person", false, {-30, 1, -30});
        auto* pc = p.getComponent<Passenger>();
        w.frame(0.02f);
        effect(pc->FXOfcPickUp).stop();
        car.transform().setPosition({-30, 1, -30 - 1.3f});  // zone reaches z -30.4, body -30.8
        w.frame(0.02f);
        ASSERT_EQ(p.tag(), "AvailablePerson");  // boarded through the zone
        EXPECT_EQ(source(pc->soundOfcPickUp).isPlaying(), k.sound);
        EXPECT_TRUE(effect(pc->FXOfcPickUp).isPlaying());
        car.transform().setPosition({0, 0, -60});
        w.frame(0.02f);
    }
}

// The person's state follows every tag write, back and forth and to the same text again, and
// an animator put in its place later receives the parameters from then on.
TEST_F(People, StateFollowsEveryTagWriteAndAReplacedAnimator) {
    build();
    ui->IsPlayingTrue();
    GameObject& p = person("Walker", true, {5, 1, 0});
    auto* pc = p.getComponent<Passenger>();
    const struct {
        const char* tag;
        bool onTrailer, trails, gravity;
    } steps[] = {{"Person", false, true, true},           {"AvailablePerson", true, false, false},
                 {"Person", false, true, true},           {"Person", false, true, true},
                 {"AvailablePerson", true, false, false}, {"Untagged", false, false, false},
                 {"AvailablePerson", true, false, false}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.tag);
        p.setTag(s.tag);
        w.frame(0.02f);
        EXPECT_EQ(anim(p).getBool("OnTrailer"), s.onTrailer);
        EXPECT_EQ(pc->_trails[0]->isPlaying(), s.trails);
        EXPECT_EQ(p.getComponent<Rigidbody>()->useGravity, s.gravity);
        EXPECT_EQ(pc->subCollider->isTrigger, !s.gravity);
    }

    // Another animator, on a child, takes over: it gets the parameters, the old one keeps its last.
    auto& other = w.create("Body", &p).addComponent<Animator>();
    pc->_anim = &other;
    p.setTag("Person");
    w.frame(0.02f);
    EXPECT_TRUE(other.getBool("Walk"));
    EXPECT_FALSE(other.getBool("OnTrailer"));
    EXPECT_TRUE(anim(p).getBool("OnTrailer"));
    p.setTag("AvailablePerson");
    w.frame(0.02f);
    EXPECT_TRUE(other.getBool("OnTrailer"));
    EXPECT_FALSE(other.getBool("Walk"));
}

// The trails follow the state every frame, also when something else stopped or started them
// since, when another system is named in their place, and when a system ends by itself.
TEST_F(People, TrailsAreSetAgainAfterAnyChangeFromOutside) {
    build();
    ui->IsPlayingTrue();
    GameObject& p = person("Walker", true, {5, 1, 0});
    auto* pc = p.getComponent<Passenger>();
    w.frame(0.02f);
    ParticleSystem& left = *pc->_trails[0];
    ASSERT_TRUE(left.isPlaying());

    left.stop();
    w.frame(0.02f);
    EXPECT_TRUE(left.isPlaying());  // the waiting person's trail plays again

    auto& other = w.create("OtherTrail", &p).addComponent<ParticleSystem>();
    other.stop();
    w.frame(0.02f);
    ASSERT_FALSE(other.isPlaying());
    pc->_trails[1] = &other;
    w.frame(0.02f);
    EXPECT_TRUE(other.isPlaying());  // named in the list, commanded from the next frame

    p.setTag("AvailablePerson");
    w.frame(0.02f);
    EXPECT_FALSE(left.isPlaying());
    EXPECT_FALSE(other.isPlaying());
    left.play();  // a rider's trail started from outside is stopped again
    w.frame(0.02f);
    EXPECT_FALSE(left.isPlaying());

    // A short system that runs out by itself, for a person waiting again, is started again.
    p.setTag("Person");
    auto& burst = w.create("Burst", &p).addComponent<ParticleSystem>();
    burst.stop();
    burst.looping = false;
    burst.duration = 0.05f;
    burst.startLifetime = 0.01f;
    pc->_trails[0] = &burst;
    w.frame(0.02f);
    ASSERT_TRUE(burst.isPlaying());
    bool ended = false;
    for (int i = 0; i < 20 && !ended; ++i) {
        w.frame(0.02f);
        // Between the renderer's ending it and the next frame's command it may be seen stopped.
        ended = ended || !burst.isPlaying();
    }
    ASSERT_TRUE(ended);
    w.frame(0.02f);
    EXPECT_TRUE(burst.isPlaying());
}
