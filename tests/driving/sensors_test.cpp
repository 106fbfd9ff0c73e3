#include "driving/car_steps.h"
#include "driving_fixture.h"

using namespace convoy;
using drivingtest::DrivingLevel;
using drivingtest::headingGap;
namespace cs = game::carsteps;

TEST_F(DrivingLevel, RayOriginOffsetStaysInWorldAxesWhenTheCarFacesBack) {
    car->transform().setPosition({2, 0, 3});
    car->transform().setEulerAngles({0, 180, 0});
    EXPECT_TRUE(approxEqual(cs::SensorOrigin(car->transform(), pc->frontSensorPosition), Vec3{2, 0.2f, 4.5f}));
    EXPECT_TRUE(approxEqual(cs::SensorDirection(car->transform(), 0), Vec3{0, 0, -1}, 1e-5f));
    EXPECT_TRUE(approxEqual(cs::SensorDirection(car->transform(), 90), Vec3{-1, 0, 0}, 1e-5f));

    // A wall 5.4 units from the world-offset origin lies beyond the centre ray's 5; from an
    // origin turned with the car it would be 2.4 away. The car's own box, which the rays
    // would meet first here, is switched off: this is about the geometry.
    car->getComponent<BoxCollider>()->setEnabled(false);
    box("MapBoundary", {2, 0.5f, -1.0f}, {6, 2, 0.2f});
    pc->Sensors();
    EXPECT_FALSE(pc->isFrontCenterSensor);
    EXPECT_FALSE(pc->isMapBoundary);
    car->transform().setPosition({2, 0, 2.5f});
    pc->Sensors();
    EXPECT_TRUE(pc->isFrontCenterSensor);
    EXPECT_TRUE(pc->isMapBoundary);
}

struct LatchCase {
    const char* name;
    bool own, other;
    bool processed, ownAfter;
};

class SideLatch : public ::testing::TestWithParam<LatchCase> {};

TEST_P(SideLatch, TheSideThatHitsFirstKeepsIt) {
    const LatchCase& c = GetParam();
    bool own = c.own;
    const bool other = c.other;
    EXPECT_EQ(cs::SideLatch(own, other), c.processed) << c.name;
    EXPECT_EQ(own, c.ownAfter) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, SideLatch,
                         ::testing::Values(LatchCase{"free", false, false, true, true},
                                           LatchCase{"own_held", true, false, true, true},
                                           LatchCase{"both_set", true, true, true, true},
                                           LatchCase{"other_holds", false, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrivingLevel, LeftLatchIgnoresARightWallHitAndAMissFreesIt) {
    // Wall ahead-right only: the right angled ray hits it, the centre and left rays miss.
    box("MapBoundary", {1.0f, 0.2f, 3.23f}, {0.4f, 2, 0.4f});
    pc->isAngleLeftSensor = true;  // the left side holds the latch from an earlier tick
    pc->Sensors();
    EXPECT_FALSE(pc->isAngleRightSensor);
    EXPECT_FALSE(pc->isMapBoundary);
    EXPECT_FALSE(pc->isAngleLeftSensor);  // its own ray missed: latch free again
    pc->Sensors();
    EXPECT_TRUE(pc->isAngleRightSensor);
    EXPECT_TRUE(pc->isMapBoundary);
}

TEST_F(DrivingLevel, BothAngledRaysSeeingAWallGoToTheRight) {
    box("Obstacle", {0, 0.2f, 4.0f}, {6, 2, 0.4f});
    pc->Sensors();
    EXPECT_TRUE(pc->isAngleRightSensor);
    EXPECT_FALSE(pc->isAngleLeftSensor);
    EXPECT_TRUE(pc->isObstacle);
    EXPECT_TRUE(pc->isFrontObstacleSensor);
    EXPECT_FALSE(pc->isMapBoundary);
}

TEST_F(DrivingLevel, LastProcessedHitDecidesOtherPlayer) {
    // A rival's car straight ahead, a wall to the front right.
    GameObject& rival = w.create("RivalBody");
    rival.setTag("William");
    rival.transform().setPosition({0, 0.2f, 5.5f});
    rival.addComponent<BoxCollider>().size = {0.5f, 1, 0.5f};
    box("MapBoundary", {1.0f, 0.2f, 3.23f}, {0.4f, 2, 0.4f});
    w.system<PhysicsWorld>().syncTransforms();
    pc->Sensors();
    EXPECT_TRUE(pc->isFrontCenterSensor);
    EXPECT_FALSE(pc->isOtherPlayer);  // the wall's hit came after the car's
    EXPECT_TRUE(pc->isMapBoundary);
}

TEST_F(DrivingLevel, OtherPlayerSeesCarsAndTrailersOfTrains) {
    GameObject& target = w.create("Thing");
    target.transform().setPosition({0, 0.2f, 5.5f});
    target.addComponent<BoxCollider>().size = {0.5f, 1, 0.5f};
    w.system<PhysicsWorld>().syncTransforms();
    for (auto [tag, expected] : {std::pair{"Joshua", true},
                                 {"PlayerTrailer", true},
                                 {"MadisonTrailer", true},
                                 {"DefaultTrailer", false},
                                 {"Person", false},
                                 {"Player", true}}) {
        target.setTag(tag);
        pc->Sensors();
        EXPECT_EQ(pc->isOtherPlayer, expected) << tag;
    }
}

struct LevelCase {
    const char* tag;
    bool levels;
};

class PitchLevelling : public DrivingLevel, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(PitchLevelling, LevelsAtOnceNearCarsTrailersAndObstacles) {
    const LevelCase& c = GetParam();
    box(c.tag, {0, 0.2f, 3.0f}, {1, 3, 0.4f});
    car->transform().setEulerAngles({10, 0, 5});
    pc->AxisStabilizerSensors();
    const Vec3 e = car->transform().eulerAngles();
    EXPECT_NEAR(headingGap(e.x, c.levels ? 0 : 10), 0, 1e-3f) << c.tag;
    EXPECT_NEAR(headingGap(e.z, 5), 0, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Table, PitchLevelling,
                         ::testing::Values(LevelCase{"Obstacle", true}, LevelCase{"Ashley", true},
                                           LevelCase{"AshleyTrailer", true}, LevelCase{"Player", true},
                                           LevelCase{"MapBoundary", false}, LevelCase{"Person", false},
                                           LevelCase{"DefaultTrailer", false}),
                         [](const auto& info) { return std::string(info.param.tag); });

TEST_F(DrivingLevel, LevellingRaysIgnoreSensorLength) {
    box("Obstacle", {0, 0.2f, 4.0f}, {1, 3, 0.2f});  // 2.4 from the origin: beyond the 2 of the centre ray
    pc->sensorLength = 50;
    car->transform().setEulerAngles({10, 0, 0});
    pc->AxisStabilizerSensors();
    EXPECT_NEAR(car->transform().eulerAngles().x, 10.0f, 1e-3f);
}

TEST_F(DrivingLevel, FacingBackTheLevellingRaysMeetTheCarsOwnBodyAndLevelIt) {
    // The origin lies 1.5 ahead in world axes, so a car facing back looks through itself.
    car->transform().setPosition({0, 0, 0});
    car->transform().setEulerAngles({10, 180, 0});
    car->getComponent<BoxCollider>()->size = {1.6f, 1, 2.6f};
    w.system<PhysicsWorld>().syncTransforms();
    pc->AxisStabilizerSensors();
    EXPECT_NEAR(headingGap(car->transform().eulerAngles().x, 0), 0, 1e-3f);

    // Facing forward the same car sees nothing of itself and keeps its pitch.
    car->transform().setEulerAngles({10, 0, 0});
    w.system<PhysicsWorld>().syncTransforms();
    pc->AxisStabilizerSensors();
    EXPECT_NEAR(car->transform().eulerAngles().x, 10.0f, 1e-3f);
}

// A ray answered from a longer one cast the same way is the ray cast on its own: the same
// object, point, normal and distance when the hit lies within it, no hit when it lies beyond.
TEST_F(DrivingLevel, ARayAnsweredFromALongerOneIsTheRayCastOnItsOwn) {
    car->getComponent<BoxCollider>()->setEnabled(false);
    GameObject& near = box("Obstacle", {0, 0.2f, 4.0f}, {1, 3, 0.2f});  // its face 2.4 from the origin
    box("MapBoundary", {0, 0.2f, 9.0f}, {1, 3, 0.2f});                  // and 7.4
    const Vec3 origin = cs::SensorOrigin(car->transform(), pc->frontSensorPosition);
    const Vec3 ahead = cs::SensorDirection(car->transform(), 0);
    struct Pair {
        float first, then;
    };
    for (const Pair p : {Pair{10, 3}, Pair{10, 2}, Pair{10, 8}, Pair{10, 10}, Pair{5, 2.4f}, Pair{2, 2}, Pair{3, 0}}) {
        SCOPED_TRACE(testing::Message() << p.first << " then " << p.then);
        cs::SensorRays rays;
        RaycastHit firstHit, answered, alone;
        ASSERT_EQ(rays.cast(origin, ahead, p.first, firstHit), cs::CastSensor(origin, ahead, p.first, alone));
        const bool fromMemory = rays.cast(origin, ahead, p.then, answered);
        ASSERT_EQ(fromMemory, cs::CastSensor(origin, ahead, p.then, alone));
        if (!fromMemory) continue;
        EXPECT_TRUE(answered.object == alone.object);
        EXPECT_EQ(answered.distance, alone.distance);
        EXPECT_EQ((answered.point - alone.point).sqrLength(), 0.0f);
        EXPECT_EQ((answered.normal - alone.normal).sqrLength(), 0.0f);
    }
    // Cast short but reaching further, the longer ray after it is answered too.
    cs::SensorRays rays;
    RaycastHit hit;
    EXPECT_FALSE(rays.cast(origin, ahead, 2.0f, hit, 10.0f));
    ASSERT_TRUE(rays.cast(origin, ahead, 3.0f, hit));
    EXPECT_TRUE(hit.object == near.ref());
}

// Only the very same ray is answered from memory: another direction or origin is cast, and
// after forget() the world as it is now.
TEST_F(DrivingLevel, SensorRaysAnswerOnlyTheSameRayUntilForgotten) {
    car->getComponent<BoxCollider>()->setEnabled(false);
    GameObject& wall = box("Obstacle", {0, 0.2f, 4.0f}, {1, 3, 0.2f});
    const Vec3 origin = cs::SensorOrigin(car->transform(), pc->frontSensorPosition);
    cs::SensorRays rays;
    RaycastHit hit;
    ASSERT_TRUE(rays.cast(origin, {0, 0, 1}, 5.0f, hit));
    EXPECT_FALSE(rays.cast(origin, {0, 0, -1}, 5.0f, hit));
    EXPECT_FALSE(rays.cast(origin + Vec3{3, 0, 0}, {0, 0, 1}, 5.0f, hit));
    wall.transform().setPosition({0, 0.2f, 20.0f});
    w.system<PhysicsWorld>().syncTransforms();
    EXPECT_TRUE(rays.cast(origin, {0, 0, 1}, 5.0f, hit));  // remembered: the world has not been looked at again
    rays.forget();
    EXPECT_FALSE(rays.cast(origin, {0, 0, 1}, 5.0f, hit));
}
