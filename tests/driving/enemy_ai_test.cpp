// The rival's driver on small fixtures: its five rays and their flags, the release rule,
// the wall escape, avoidance, the three chases and their priorities, speed and levelling.
#include "driving/enemy_ai.h"
#include "driving_fixture.h"
#include "level/point_spawner_manual.h"
#include "train/enemy_actions.h"
#include "train/player_actions.h"

using namespace convoy;
using drivingtest::DrivingLevel;
using drivingtest::headingGap;

namespace {

// Rival one ("William", at x = 100 facing +z) drives with EnemyAI beside its train and
// surface components; the player's car carries its train (for the shield), and a point
// sequencer stands ready. Ray origin (100, 0.2, 1.5): the centre ray runs along +z to 6.5,
// the angled ones 30 degrees to either side for 3, the side ones along x for 13.
struct RivalLevel : DrivingLevel {
    GameObject* rival = nullptr;
    game::EnemyAI* ai = nullptr;
    game::EnemyActions* ea = nullptr;
    game::WheelTrail* surface = nullptr;
    game::PlayerActions* player = nullptr;
    game::PointSpawnerManual* points = nullptr;

    void SetUp() override {
        DrivingLevel::SetUp();
        rival = w.find("EnemyOne");
        surface = &rival->addComponent<game::WheelTrail>();
        ea = &rival->addComponent<game::EnemyActions>();
        ea->playerName = "William";
        ai = &rival->addComponent<game::EnemyAI>();
        player = &car->addComponent<game::PlayerActions>();
        points = &w.create("Points").addComponent<game::PointSpawnerManual>();
        tick();
        player->shieldTimer = 100.0f;  // unshielded unless a test says otherwise
        tick();
        ASSERT_FALSE(player->isShieldTrailer);
        rival->transform().setPositionAndRotation({100, 0, 0}, Quat::identity());
    }
    float heading() const { return rival->transform().eulerAngles().y; }
    // A small static box with a tag, placed so that a chosen ray meets it.
    GameObject& at(const std::string& tag, Vec3 pos) { return box(tag, pos, {0.4f, 2, 0.4f}); }
    static constexpr Vec3 kAhead{100, 0.2f, 4};           // centre ray only
    static constexpr Vec3 kAheadRight{101, 0.2f, 3.23f};  // right angled ray only
    static constexpr Vec3 kAheadLeft{99, 0.2f, 3.23f};    // left angled ray only
    static constexpr Vec3 kRight{108, 0.2f, 1.5f};        // right side ray only
    static constexpr Vec3 kLeft{92, 0.2f, 1.5f};          // left side ray only
    void fill(int passengers) {
        ea->Passengers.clear();
        for (int i = 0; i < passengers; ++i) ea->Passengers.add(w.create("Rider" + std::to_string(i)).ref());
    }
};

}  // namespace

TEST_F(RivalLevel, FiveRaysSetTheirFlagsAndSideRaysForgetBothFlagsOnAMiss) {
    GameObject& ahead = at("Person", kAhead);
    at("Obstacle", kAheadRight);
    GameObject& wall = at("MapBoundary", kRight);
    GameObject& walker = at("Person", kLeft);
    ai->Sensors();
    EXPECT_TRUE(ai->isFrontCenterSensor);
    EXPECT_TRUE(ai->isAngleRightSensor);
    EXPECT_FALSE(ai->isAngleLeftSensor);
    EXPECT_TRUE(ai->isObstacle);
    EXPECT_FALSE(ai->isPerson);  // the last front ray processed (right) saw the obstacle
    EXPECT_TRUE(ai->targetPerson == ahead.ref());
    EXPECT_TRUE(ai->isRightSideSensorOnMapBoundary);
    EXPECT_FALSE(ai->isRightCenterSensor);  // a wall, no person
    EXPECT_TRUE(ai->isLeftCenterSensor);
    EXPECT_FALSE(ai->isLeftSideSensorOnMapBoundary);

    // The right side ray now sees a person; then nothing at all.
    wall.setTag("Person");
    ai->Sensors();
    EXPECT_TRUE(ai->isRightCenterSensor);
    EXPECT_FALSE(ai->isRightSideSensorOnMapBoundary);
    wall.setTag("MapBoundary");
    ai->Sensors();
    w.destroy(wall);
    w.destroy(walker);
    tick();
    ai->Sensors();
    EXPECT_FALSE(ai->isRightCenterSensor);
    EXPECT_FALSE(ai->isRightSideSensorOnMapBoundary);
    EXPECT_FALSE(ai->isLeftCenterSensor);
}

TEST_F(RivalLevel, TrailerHandlerTakesLooseAndPlayerTrailersOnly) {
    struct Case {
        const char* tag;
        bool taken;
    };
    for (const Case c : {Case{"DefaultTrailer", true}, Case{"PlayerTrailer", true}, Case{"AshleyTrailer", false},
                         Case{"WilliamTrailer", false}, Case{"Person", false}}) {
        SCOPED_TRACE(c.tag);
        rival->transform().setRotation(Quat::identity());
        ai->isTrailer = false;
        ai->targetTrailer = {};
        GameObject& t = at(c.tag, kLeft);
        ai->Sensors();
        EXPECT_EQ(ai->isTrailer, c.taken);
        EXPECT_EQ(ai->targetTrailer == t.ref(), c.taken);
        w.destroy(t);
        tick();
    }
}

TEST_F(RivalLevel, FlagsAreReleasedOnlyWhenAllFiveFrontFlagsAreClear) {
    ai->isPerson = ai->isObstacle = ai->isTrailer = ai->isMapBoundary = true;
    ai->isAngleLeftSensor = true;
    ai->ReleaseSensorFlags();
    EXPECT_TRUE(ai->isPerson && ai->isObstacle && ai->isTrailer && ai->isMapBoundary);
    ai->isAngleLeftSensor = false;
    ai->isFrontRightSensor = true;  // an editor switch counts too
    ai->ReleaseSensorFlags();
    EXPECT_TRUE(ai->isPerson);
    ai->isFrontRightSensor = false;
    ai->ReleaseSensorFlags();
    EXPECT_FALSE(ai->isPerson || ai->isObstacle || ai->isTrailer || ai->isMapBoundary);
}

TEST_F(RivalLevel, PressedAgainstAWallWithTheLeftRayOnItTurnsRightThirtyEachTick) {
    ai->isContactMapBound = true;
    ai->isAngleLeftSensor = true;
    for (int i = 1; i <= 3; ++i) {
        ai->WallEscape();
        EXPECT_NEAR(headingGap(heading(), 30.0f * float(i)), 0.0f, 1e-3f) << i;
    }
    ai->isAngleLeftSensor = false;
    ai->isAngleRightSensor = true;
    ai->WallEscape();
    EXPECT_NEAR(headingGap(heading(), 60.0f), 0.0f, 1e-3f);
    ai->isContactMapBound = false;
    ai->WallEscape();
    EXPECT_NEAR(headingGap(heading(), 60.0f), 0.0f, 1e-3f);
}

TEST_F(RivalLevel, ContactWithAMapBoundaryIsTheWallFlag) {
    GameObject& wall = w.create("Wall");
    wall.setTag("MapBoundary");
    ai->onContactBegin(drivingtest::contactWith(wall));
    EXPECT_TRUE(ai->isContactMapBound);
    GameObject& crate = w.create("Crate");
    crate.setTag("Obstacle");
    ai->onContactEnd(drivingtest::contactWith(crate));
    EXPECT_TRUE(ai->isContactMapBound);  // no obstacle contact flag of its own
    ai->onContactEnd(drivingtest::contactWith(wall));
    EXPECT_FALSE(ai->isContactMapBound);
}

// The last processed front ray decides isPerson: obstacle ahead and person ahead-right chases
// the person; the two the other way round makes the obstacle turns and no chase.
TEST_F(RivalLevel, TheLastFrontRayDecidesBetweenAvoidingAndChasing) {
    struct Case {
        const char* ahead;
        const char* right;
        bool person;
    };
    for (const Case c : {Case{"Obstacle", "Person", true}, Case{"Person", "Obstacle", false}}) {
        SCOPED_TRACE(c.ahead);
        rival->transform().setRotation(Quat::identity());
        GameObject& a = at(c.ahead, kAhead);
        GameObject& r = at(c.right, kAheadRight);
        ai->isObstacle = ai->isPerson = false;
        ai->Sensors();
        ASSERT_TRUE(ai->isObstacle);
        EXPECT_EQ(ai->isPerson, c.person);
        ai->AvoidingObject();
        if (c.person) {
            EXPECT_NEAR(heading(), 0.0f, 1e-3f);  // no obstacle turns
            ai->FocusTowardsPassenger();
            EXPECT_GT(heading(), 0.1f);  // towards the person ahead-right
            EXPECT_LT(heading(), 90.0f);
        } else {
            // Centre and right rays set: left 1, left 1, and the closing left 1.
            EXPECT_NEAR(headingGap(heading(), 357.0f), 0.0f, 1e-3f);
            const float before = heading();
            ai->FocusTowardsPassenger();
            EXPECT_EQ(heading(), before);
        }
        w.destroy(a);
        w.destroy(r);
        tick();
    }
}

TEST_F(RivalLevel, APlayerTrailerInSightWinsOverAPerson) {
    at("Person", kAhead);
    GameObject& trailer = at("PlayerTrailer", kLeft);
    ai->Sensors();
    ASSERT_TRUE(ai->isPerson);
    ASSERT_TRUE(ai->isTrailer);
    ai->FocusTowardsPassenger();
    EXPECT_NEAR(heading(), 0.0f, 1e-4f);
    ai->FocusPlayerTrailer();
    EXPECT_GT(headingGap(heading(), 0.0f), 0.5f);
    EXPECT_GT(heading(), 180.0f);  // turned left, towards the trailer
    (void)trailer;
}

TEST_F(RivalLevel, AShieldedPlayerTrainStraightAheadMakesItVeerRightOneDegree) {
    at("PlayerTrailer", kAhead);
    player->shieldTimer = 0.0f;
    tick();
    ASSERT_TRUE(player->isShieldTrailer);
    rival->transform().setPositionAndRotation({100, 0, 0}, Quat::identity());
    ai->Sensors();
    ASSERT_TRUE(ai->isTrailer);
    for (int i = 1; i <= 3; ++i) {
        ai->FocusPlayerTrailer();
        EXPECT_NEAR(headingGap(heading(), float(i)), 0.0f, 1e-3f) << i;
    }
    // Unshielded, it closes in: straight ahead stays straight ahead.
    player->shieldTimer = 100.0f;
    player->ShieldTime();
    rival->transform().setRotation(Quat::identity());
    ai->FocusPlayerTrailer();
    EXPECT_NEAR(headingGap(heading(), 0.0f), 0.0f, 1e-3f);
}

TEST_F(RivalLevel, ATrailerItHasTakenIsNoLongerChased) {
    GameObject& t = at("DefaultTrailer", kLeft);
    ai->Sensors();
    ASSERT_TRUE(ai->isTrailer);
    t.setTag("WilliamTrailer");
    ai->FocusPlayerTrailer();
    EXPECT_NEAR(heading(), 0.0f, 1e-4f);
    t.setTag("DefaultTrailer");
    ai->FocusPlayerTrailer();
    EXPECT_GT(heading(), 180.0f);
}

TEST_F(RivalLevel, HeadsForTheOpenPointWithEightAboardAndNothingInSight) {
    GameObject& point = w.create("Point");
    point.transform().setPosition({110, 0, 0});  // to the right
    struct Case {
        int passengers;
        bool open, person;
        bool turns;
    };
    for (const Case c : {Case{7, true, false, false}, Case{8, true, false, true}, Case{8, false, false, false},
                         Case{8, true, true, false}}) {
        SCOPED_TRACE(c.passengers);
        rival->transform().setRotation(Quat::identity());
        fill(c.passengers);
        points->currentAssemblyPoint = c.open ? point.ref() : Ref<GameObject>();
        ai->CopyAssemblyPoint();
        ai->isPerson = c.person;
        ai->FocusTowardsAssemblyPoint();
        if (c.turns) {
            // One spherical step of 0.02 of the way: 90 degrees × 0.02.
            EXPECT_NEAR(heading(), 1.8f, 0.05f);
        } else {
            EXPECT_NEAR(heading(), 0.0f, 1e-4f);
        }
    }
}

TEST_F(RivalLevel, StandsStillUntilPlayedThenDrivesAtItsSurfacesSpeed) {
    tick(5);
    EXPECT_NEAR(rival->transform().position().z, 0.0f, 1e-4f);
    gm->setIsPlaying(true);
    rival->transform().setRotation(Quat::identity());
    const float z0 = rival->transform().position().z;
    ai->ConstantMovement();
    EXPECT_NEAR(rival->transform().position().z - z0, 8.0f * 0.02f, 1e-4f);
    ai->isContactMapBound = true;
    ai->ConstantMovement();
    EXPECT_NEAR(rival->transform().position().z - z0, 13.0f * 0.02f, 1e-4f);
    ai->isContactMapBound = false;
    surface->isRamp = true;
    ai->CarSpeedUp();
    EXPECT_EQ(ai->moveSpeed, 11.0f);
    surface->isRamp = false;
    ai->CarSpeedUp();
    EXPECT_EQ(ai->moveSpeed, 8.0f);
}

TEST_F(RivalLevel, NoseDownOffTheGroundAndRollLevelledOnIt) {
    struct Case {
        const char* name;
        bool ground, stone;
        float roll;
        float pitchAfter, rollAfter;
    };
    for (const Case c :
         {Case{"airborne", false, false, 0, 1.0f, 0}, Case{"stone", false, true, 0, 0.5f, 0},
          Case{"ground_rolled_right", true, false, 10, 0, 9}, Case{"ground_rolled_left", true, false, 350, 0, 351},
          Case{"ground_level", true, false, 0.5f, 0, 0.5f}}) {
        SCOPED_TRACE(c.name);
        surface->isGround = c.ground;
        surface->isStone = c.stone;
        rival->transform().setEulerAngles({0, 0, c.roll});
        ai->CarStabilization();
        const Vec3 e = rival->transform().eulerAngles();
        EXPECT_NEAR(headingGap(e.x, c.pitchAfter), 0.0f, 1e-2f);
        EXPECT_NEAR(headingGap(e.z, c.rollAfter), 0.0f, 1e-2f);
    }
}

// --- stuck escape -----------------------------------------------------------------------------

namespace {

// The rival as a level drives it: a dynamic car-sized body on a floor, with the rays of the
// rival car template (long, wide, cast from the car's middle), facing +z at (100, 0, 0).
struct WedgedRival : RivalLevel {
    void SetUp() override {
        RivalLevel::SetUp();
        auto* rb = rival->getComponent<Rigidbody>();
        rb->isKinematic = false;
        rb->useGravity = true;
        auto* body = rival->getComponent<BoxCollider>();
        body->size = {1.6f, 1.1f, 3};
        body->center = {0, 0.55f, 0};
        ai->sensorLength = 8;
        ai->frontSensorAngle = 60;
        ai->frontSensorPosition = {0, 0.4f, 0};
        box("Ground", {100, -0.5f, 0}, {80, 1, 80});
    }
    // Plays for `seconds`, one physics step a frame; the positions after each step.
    std::vector<Vec3> play(float seconds) {
        gm->setIsPlaying(true);
        std::vector<Vec3> at;
        for (int i = 0, n = int(std::lround(seconds / 0.02f)); i < n; ++i) {
            tick();
            at.push_back(rival->transform().position());
        }
        return at;
    }
    // The longest time the car stayed within a unit of one spot (ground distance).
    static float longestStand(const std::vector<Vec3>& at) {
        size_t longest = 0;
        for (size_t i = 0; i < at.size(); ++i) {
            size_t j = i;
            while (j + 1 < at.size() && std::hypot(at[j + 1].x - at[i].x, at[j + 1].z - at[i].z) <= 1.0f) ++j;
            longest = std::max(longest, j - i);
        }
        return float(longest) * 0.02f;
    }
    // Standing still (no ticks), the escape rule called once per fixed step of 0.02 s:
    // how many calls until it backs off, or `limit` if it never does.
    int callsUntilBackOff(int limit) {
        for (int i = 1; i <= limit; ++i)
            if (ai->StuckEscape()) return i;
        return limit;
    }
};

}  // namespace

// A solid block straight ahead that its rays do not flag pins the car nose-on; tagged
// "Obstacle", the rays steer round it and the car never stands.
TEST_F(WedgedRival, NoseOnAnUnflaggedBlockItBacksOffTurnsAwayAndDrivesOn) {
    struct Case {
        const char* tag;
        bool pinned;
    };
    for (const Case c : {Case{"Untagged", true}, Case{"Obstacle", false}}) {
        SCOPED_TRACE(c.tag);
        GameObject& block = box(c.tag, {100, 0.95f, 4.0f}, {1.2f, 1.9f, 0.8f});
        rival->transform().setPositionAndRotation({100, 0.05f, 0}, Quat::identity());
        const std::vector<Vec3> at = play(10.0f);
        const float stood = longestStand(at);
        if (c.pinned) {
            EXPECT_GT(stood, 2.5f);  // the wedge is real
            EXPECT_LT(stood, 4.0f);  // and it does not last
        } else {
            EXPECT_LT(stood, 1.0f);
        }
        // Driving on, away from the block.
        EXPECT_GT(std::hypot(at.back().x - 100.0f, at.back().z - 4.0f), 8.0f);
        EXPECT_GT(std::hypot(at.back().x - at[at.size() - 50].x, at.back().z - at[at.size() - 50].z), 3.0f);
        gm->setIsPlaying(false);
        w.destroy(block);
        tick();
    }
}

// Standing still while the level is played: three seconds of watching, then one second of
// reversing at half its ground speed with a 90-degree turn, then watched afresh.
TEST_F(WedgedRival, AfterThreeSecondsOnOneSpotItReversesForOneSecondThenWatchesAfresh) {
    gm->setIsPlaying(true);
    ai->isAngleLeftSensor = true;
    const int calls = callsUntilBackOff(400);
    EXPECT_GE(calls, 149);
    EXPECT_LE(calls, 151);
    const Vec3 start = rival->transform().position();
    int backing = 1;
    while (backing < 100 && ai->StuckEscape()) ++backing;
    EXPECT_GE(backing, 49);
    EXPECT_LE(backing, 51);
    EXPECT_NEAR(headingGap(heading(), 90.0f), 0.0f, 2.0f);
    // Reversed about 0.5 × 8 × 1 = 4 units, along an arc that starts backwards.
    const Vec3 end = rival->transform().position();
    EXPECT_NEAR(std::hypot(end.x - start.x, end.z - start.z), 3.6f, 0.4f);
    EXPECT_LT(end.z, start.z - 2.0f);
    const int again = callsUntilBackOff(400);
    EXPECT_GE(again, 148);
    EXPECT_LE(again, 151);
}

// Away from the flagged side; a seeded coin when neither or both angled rays are flagged,
// the same side for the same seed.
TEST_F(WedgedRival, TurnsAwayFromTheFlaggedSideOrBySeededCoin) {
    struct Case {
        const char* name;
        bool left, right;
        float heading;  // after the back-off; -1 for the coin
    };
    gm->setIsPlaying(true);
    for (const Case c : {Case{"left", true, false, 90.0f}, Case{"right", false, true, 270.0f},
                         Case{"neither", false, false, -1}, Case{"both", true, true, -1}}) {
        SCOPED_TRACE(c.name);
        float seen[2] = {};
        for (float& after : seen) {
            w.random().reseed(7);
            rival->transform().setRotation(Quat::identity());
            ai->isAngleLeftSensor = c.left;
            ai->isAngleRightSensor = c.right;
            ASSERT_LT(callsUntilBackOff(400), 400);
            while (ai->StuckEscape()) {
            }
            after = heading();
        }
        if (c.heading >= 0) EXPECT_NEAR(headingGap(seen[0], c.heading), 0.0f, 2.0f);
        else EXPECT_NEAR(std::min(headingGap(seen[0], 90.0f), headingGap(seen[0], 270.0f)), 0.0f, 2.0f);
        EXPECT_NEAR(headingGap(seen[0], seen[1]), 0.0f, 1e-3f);
    }
}

// Between two crates with only the left angled ray on one, the obstacle turns cancel (right
// 1, then the closing left 1): the rays alone never free it; the escape turns it right.
TEST_F(RivalLevel, BetweenTwoCratesTheTurnsCancelAndTheEscapeTurnsAwayFromTheFlaggedCrate) {
    at("Obstacle", kAheadLeft);
    at("Obstacle", {101.2f, 0.2f, 2.2f});  // touching the right front, seen by no ray
    ai->Sensors();
    ASSERT_TRUE(ai->isAngleLeftSensor);
    ASSERT_FALSE(ai->isAngleRightSensor || ai->isFrontCenterSensor || ai->isRightCenterSensor);
    ASSERT_TRUE(ai->isObstacle);
    ai->AvoidingObject();
    EXPECT_NEAR(headingGap(heading(), 0.0f), 0.0f, 1e-3f);
    gm->setIsPlaying(true);
    int calls = 0;
    while (calls < 400 && !ai->StuckEscape()) ++calls;
    while (ai->StuckEscape()) {
    }
    EXPECT_NEAR(headingGap(heading(), 90.0f), 0.0f, 2.0f);
}

// Only while the level is played: waiting before the start and the ending phase never back
// off, and the end of play stops a back-off at once. Moving a unit now and then resets the watch.
TEST_F(WedgedRival, WatchesOnlyWhilePlayedAndAUnitMovedStartsTheWatchAgain) {
    EXPECT_EQ(callsUntilBackOff(600), 600);  // waiting for the start
    gm->setIsPlaying(true);
    for (int hop = 0; hop < 5; ++hop) {
        EXPECT_EQ(callsUntilBackOff(125), 125) << hop;
        Transform& car = rival->transform();
        car.setPosition(car.position() + Vec3{1.1f, 0, 0});
    }
    ASSERT_LT(callsUntilBackOff(200), 200);
    gm->setIsPlaying(false);
    gm->setIsEndOfLevel(true);
    const Vec3 at = rival->transform().position();
    EXPECT_EQ(callsUntilBackOff(600), 600);  // the ending phase, the back-off given up
    EXPECT_EQ(rival->transform().position(), at);
}
