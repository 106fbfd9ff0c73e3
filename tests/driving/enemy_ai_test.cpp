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
        player->_shieldTimer = 100.0f;  // unshielded unless a test says otherwise
        tick();
        ASSERT_FALSE(player->isShieldTrailer);
        rival->transform().setPositionAndRotation({100, 0, 0}, Quat::identity());
    }
    float heading() const { return rival->transform().eulerAngles().y; }
    // A small static box with a tag, placed so that a chosen ray meets it.
    GameObject& at(const std::string& tag, Vec3 pos) { return box(tag, pos, {0.4f, 2, 0.4f}); }
    static constexpr Vec3 kAhead{100, 0.2f, 4};        // centre ray only
    static constexpr Vec3 kAheadRight{101, 0.2f, 3.23f};  // right angled ray only
    static constexpr Vec3 kAheadLeft{99, 0.2f, 3.23f};    // left angled ray only
    static constexpr Vec3 kRight{108, 0.2f, 1.5f};     // right side ray only
    static constexpr Vec3 kLeft{92, 0.2f, 1.5f};       // left side ray only
    void fill(int passengers) {
        ea->_passengers.clear();
        for (int i = 0; i < passengers; ++i) ea->_passengers.add(w.create("Rider" + std::to_string(i)).ref());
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
    player->_shieldTimer = 0.0f;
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
    player->_shieldTimer = 100.0f;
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
    for (const Case c : {Case{"airborne", false, false, 0, 1.0f, 0}, Case{"stone", false, true, 0, 0.5f, 0},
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
