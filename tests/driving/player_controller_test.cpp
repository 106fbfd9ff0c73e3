#include "driving/car_steps.h"
#include "driving_fixture.h"
#include "platform/app/hooks.h"
#include "train/player_actions.h"

using namespace convoy;
using drivingtest::DrivingLevel;
using drivingtest::headingGap;

// --- joystick steering ----------------------------------------------------------------------

struct StickCase {
    const char* name;
    // x is right and y is forward, so {0, 1} means heading 0, {1, 0} means 90 and {-1, 0} means
    // 270, whichever way the car faces.
    Vec2 axes;
    float startHeading;
    float expectedHeading;
};

class JoystickHeading : public DrivingLevel, public ::testing::WithParamInterface<StickCase> {};

TEST_P(JoystickHeading, TurnsTheCarTowardsTheStickHeadingInWorldAxes) {
    const StickCase& c = GetParam();
    pc->_turningRate = 1.0e6f;  // no limit: one tick reaches the heading
    // Each row that pushes the stick starts away from its expected heading, so a car that never
    // turned would fail. The released row starts at its expected 45 and must stay there.
    car->transform().setEulerAngles({0, c.startHeading, 0});
    stick(c.axes.x, c.axes.y);
    tick();
    // Headings wrap at 360, so the angular gap is measured rather than the plain difference:
    // 359.995 and 0 are almost the same heading.
    EXPECT_LT(headingGap(heading(), c.expectedHeading), 0.01f) << c.name << ": heading " << heading();
}

INSTANTIATE_TEST_SUITE_P(Table, JoystickHeading,
                         ::testing::Values(StickCase{"up", {0, 1}, 90, 0}, StickCase{"right", {1, 0}, 0, 90},
                                           StickCase{"left", {-1, 0}, 0, 270}, StickCase{"down", {0, -1}, 30, 180},
                                           StickCase{"up while facing back", {0, 1}, 180, 0},
                                           StickCase{"diagonal", {0.5f, 0.5f}, 0, 45},
                                           StickCase{"released keeps the heading", {0, 0}, 45, 45}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(DrivingLevel, ReleasedStickStraightensBothFrontWheels) {
    pc->_turningRate = 90;
    stick(1, 0);
    tick();
    // The wheels must really be turned at this point, or the straightening checked below would
    // prove nothing.
    ASSERT_GT(headingGap(wheel(true).localEulerAngles().y, 0), 1.0f);
    stick(0, 0);
    const float before = heading();
    tick();
    EXPECT_NEAR(heading(), before, 1e-3f);
    // Identity means more than pointing ahead: the 73 degrees of local x that the wheels carry
    // while steered have to be gone as well.
    for (bool left : {true, false}) EXPECT_TRUE(approxEqual(wheel(left).localRotation(), Quat::identity()));
}

TEST_F(DrivingLevel, TurnRateLimitsEachTickAndZeroTurnsOnlyTheWheels) {
    pc->_turningRate = 90;  // 1.8 degrees per 0.02 s tick
    stick(1, 0);
    tick();
    EXPECT_NEAR(heading(), 1.8f, 1e-3f);
    // Nine more ticks make ten in all, 10 * 1.8 = 18, still far short of the stick's 90, so the
    // rate limit governs every tick.
    tick(9);
    EXPECT_NEAR(heading(), 18.0f, 1e-2f);

    // With a zero rate the car can't turn towards the stick, but the wheels are still posed. The
    // 73 degrees checked at the end of this test show that the step ran and didn't just return
    // early.
    pc->_turningRate = 0;
    car->transform().setEulerAngles({0, 0, 0});
    stick(-1, 0);
    tick(5);
    EXPECT_NEAR(headingGap(heading(), 0), 0, 1e-3f);
    EXPECT_NEAR(wheel(true).localEulerAngles().x, 73.0f, 1e-2f);
}

TEST_F(DrivingLevel, StickDownTurnsTowardsBackwardAtTheRate) {
    pc->_turningRate = 45;  // 0.9 per tick
    // Starting at 90 leaves one shortest way to 180. From heading 0 the target would lie exactly
    // opposite, equally far in both directions.
    car->transform().setEulerAngles({0, 90, 0});
    stick(0, -1);
    tick(10);
    EXPECT_NEAR(heading(), 99.0f, 1e-2f);
    // The ten ticks before gave 90 + 10 * 0.9 = 99; these ninety add 81 and land exactly on 180,
    // where the turn has to stop.
    tick(90);
    EXPECT_NEAR(heading(), 180.0f, 1e-2f);
    tick(5);  // no overshoot
    EXPECT_NEAR(heading(), 180.0f, 1e-2f);
}

TEST_F(DrivingLevel, WheelsPointAlongTheStickWithLocalXHeldAt73) {
    pc->_turningRate = 30;
    // The sticks point right, forward-left and backward-right, with lengths just below, at and
    // above 1, to show that the wheels' tilt depends on neither direction nor deflection.
    for (Vec2 axes : {Vec2{1, 0}, Vec2{-0.5f, 0.8f}, Vec2{0.3f, -1}}) {
        stick(axes.x, axes.y);
        tick();
        for (bool left : {true, false}) EXPECT_NEAR(wheel(left).localEulerAngles().x, 73.0f, 1e-2f);
    }
}

// The pitch is never reset between the phases, so the expected values add up: 0 + 1 = 1 on the
// road, 1 + 2 = 3 in the air, 3 + 1 = 4 after release. Reordering the phases changes all the
// numbers after the first.
TEST_F(DrivingLevel, StickOffTheGroundTipsTheNoseByOneDegreeTwice) {
    // On a road the stick's step tips the nose and the stabilisation does not.
    pc->_turningRate = 0;
    trail->isGround = false;
    trail->isStone = false;
    trail->isRoad = true;
    stick(0, 1);
    tick();
    EXPECT_NEAR(car->transform().eulerAngles().x, 1.0f, 1e-3f);
    // In the air both steps tip it: 2 degrees per tick.
    trail->isRoad = false;
    tick();
    EXPECT_NEAR(car->transform().eulerAngles().x, 3.0f, 1e-3f);
    // Released in the air: only the stabilisation's degree.
    stick(0, 0);
    tick();
    EXPECT_NEAR(car->transform().eulerAngles().x, 4.0f, 1e-3f);
}

TEST_F(DrivingLevel, SensorFlagsBlockTheStickForTheTick) {
    // With no effective rate limit, a flag that failed to block would swing the car straight to 90
    // in one call, so even a single leaked step is obvious.
    pc->_turningRate = 1.0e6f;
    stick(1, 0);
    pc->isObstacle = true;
    pc->isFrontObstacleSensor = true;  // keeps the flag through the release step
    // Calling the steering step alone keeps the hand-set flag as its only input; a whole tick
    // would bring the other steps in as well.
    pc->PlayerMove();
    EXPECT_NEAR(headingGap(heading(), 0), 0, 1e-3f);
    // The first flag is dropped before the second is raised, so each is shown to block the stick
    // by itself.
    pc->isObstacle = false;
    pc->isMapBoundary = true;
    pc->PlayerMove();
    EXPECT_NEAR(headingGap(heading(), 0), 0, 1e-3f);
    pc->isMapBoundary = false;
    pc->isFrontObstacleSensor = false;
    // This is the control: the same stick, still pushed, turns the car once the flags are clear,
    // so the two calls above were really blocked and not merely without input.
    tick();
    EXPECT_NEAR(heading(), 90.0f, 1e-2f);
}

TEST_F(DrivingLevel, BothJoysticksSteerInTheSameTickAndAbsentOnesAreSkipped) {
    GameObject& second = w.create("Joystick2");
    auto& j2 = second.addComponent<Joystick>();
    j2.kind = JoystickKind::Variable;
    pc->_joystickVariable = Ref<Joystick>(&j2);
    pc->_turningRate = 90;
    stick(1, 0);  // both read the scripted axes
    tick();
    // Each joystick applies its own rate-limited step of 1.8 degrees, so two of them turn the car
    // twice as fast: 2 * 1.8 = 3.6.
    EXPECT_NEAR(heading(), 3.6f, 1e-3f);

    // Both references are emptied while the stick stays pushed right. The tick must neither fail
    // on them nor turn the car, so the heading stays at 3.6.
    pc->_joystickFloating = Ref<Joystick>();
    pc->_joystickVariable = Ref<Joystick>();
    tick();
    EXPECT_NEAR(heading(), 3.6f, 1e-3f);
}

// --- keyboard steering ----------------------------------------------------------------------

struct KeyCase {
    const char* name;
    bool a, d;
    // turn is degrees per tick and adds up, while handle (local x) and wheelZ (degrees) are poses
    // that hold the same value however many ticks the key is down.
    float turn, handle, wheelZ;
};

class KeyboardSteering : public DrivingLevel, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyboardSteering, TurnsTwoDegreesPerTickWithAWinning) {
    const KeyCase& c = GetParam();
    pc->isMobileController = false;
    Input::instance().setKey(Key::A, c.a);
    Input::instance().setKey(Key::D, c.d);
    tick(3);
    // Adding 360 before fmod brings a left turn into the range of reported headings: for A, 360 +
    // 3 * -2 = 354.
    EXPECT_LT(headingGap(heading(), std::fmod(360.0f + 3 * c.turn, 360.0f)), 1e-3f) << c.name;
    const Vec3 hp = pc->_handle->transform().localPosition();
    // Three ticks have passed and the handle is still at 60 or -60, not three times that: the key
    // sets its x outright. The y of 5 and z of 7 must survive, since only x belongs to the key.
    EXPECT_FLOAT_EQ(hp.x, c.handle);
    EXPECT_FLOAT_EQ(hp.y, 5);
    EXPECT_FLOAT_EQ(hp.z, 7);
    for (bool left : {true, false}) {
        const float z = wheel(left).localEulerAngles().z;
        EXPECT_LT(headingGap(z, std::fmod(360.0f + c.wheelZ, 360.0f)), 1e-3f) << c.name;
    }
}

// The "both" row expects the same values as "A", which fixes the priority: D has no effect while A
// is down, and the two don't cancel out.
INSTANTIATE_TEST_SUITE_P(Table, KeyboardSteering,
                         ::testing::Values(KeyCase{"A", true, false, -2, -60, -30},
                                           KeyCase{"D", false, true, 2, 60, 30},
                                           KeyCase{"both", true, true, -2, -60, -30},
                                           KeyCase{"none", false, false, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrivingLevel, KeysDoNothingWhileASensorSeesAWall) {
    pc->isMobileController = false;
    Input::instance().setKey(Key::D, true);
    pc->isMapBoundary = true;
    // Without the block, D would turn the car by 2 degrees and move the handle to 60; both have to
    // stay at rest, so the whole key step is skipped and not just the turn.
    pc->PlayerMoveClassic();
    EXPECT_NEAR(headingGap(heading(), 0), 0, 1e-4f);
    EXPECT_FLOAT_EQ(pc->_handle->transform().localPosition().x, 0);
}

// A run given --keys: the car built in it takes the keyboard scheme from its creation on,
// so the stick is ignored and D turns it right; without the flag the scene's scheme stays.
// The steering handle shows only with the keyboard scheme, whatever the scene data left it.
struct SchemeCase {
    const char* name;
    bool keysRun;
    bool mobileInData;
    bool mobileAfterCreation;
    float headingAfterThreeTicks;  // D held and the stick pushed left
};

// This suite doesn't use the driving fixture, because the run information has to be in place
// before the car is created, and the test therefore builds its own world.
class SchemeAtCreation : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(SchemeAtCreation, KeysRunSwitchesTheLevelToKeyboardSteering) {
    const SchemeCase& c = GetParam();
    app::RunInfo info;
    info.keyboardSteering = c.keysRun;
    app::detail::setRunInfo(info);
    for (bool handleActiveInData : {true, false}) {
        SCOPED_TRACE(handleActiveInData ? "handle active in the data" : "handle hidden in the data");
        gametest::FreshStore store;
        World w;
        w.registerScene("Scheme", [&c, handleActiveInData](World& w) {
            GameObject& car = gametest::addCars(w);
            car.addComponent<game::WheelTrail>();
            auto& pc = car.addComponent<game::PlayerController>();
            pc._turningRate = 90;
            pc.isMobileController = c.mobileInData;
            auto& j = w.create("Joystick").addComponent<Joystick>();
            pc._joystickFloating = Ref<Joystick>(&j);
            GameObject& handle = w.create("SteeringHandle");
            handle.setActive(handleActiveInData);
            pc._handle = handle.ref();
            w.create("GameManager").addComponent<game::GameManager>();
        });
        ASSERT_TRUE(w.loadScene("Scheme"));
        auto* pc = w.find("PlayerCar")->getComponent<game::PlayerController>();
        EXPECT_EQ(pc->isMobileController, c.mobileAfterCreation) << c.name;
        EXPECT_EQ(pc->_handle->activeSelf(), !c.mobileAfterCreation) << c.name;
        Input::instance().reset();
        Input::instance().setScriptedStick(Vec2{-1, 0});
        Input::instance().setKey(Key::D, true);
        for (int i = 0; i < 3; ++i) w.frame(0.02f);
        const float h = w.find("PlayerCar")->transform().eulerAngles().y;
        EXPECT_LT(headingGap(h, c.headingAfterThreeTicks), 1e-3f) << c.name << ": " << h;
        EXPECT_FLOAT_EQ(pc->_handle->transform().localPosition().x, c.mobileAfterCreation ? 0.0f : 60.0f);
        Input::instance().reset();
    }
    app::detail::setRunInfo({});
}

INSTANTIATE_TEST_SUITE_P(Table, SchemeAtCreation,
                         ::testing::Values(SchemeCase{"keys", true, true, false, 6.0f},
                                           SchemeCase{"joystick", false, true, true, 360.0f - 3 * 90 * 0.02f},
                                           SchemeCase{"keysInTheSceneData", false, false, false, 6.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- speed ----------------------------------------------------------------------------------

struct SpeedCase {
    const char* name;
    bool ramp, road;
    bool mapBound, obstacle;
    float expected;
};

class SpeedSelection : public DrivingLevel, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedSelection, BySurfaceThenContactSlowDowns) {
    const SpeedCase& c = GetParam();
    gm->setIsPlaying(true);
    trail->isRamp = c.ramp;
    trail->isRoad = c.road;
    // The tick below moves the car before it selects a speed, so the selection is made by hand
    // here. Otherwise the move would use the constructed 10 whatever the surface.
    pc->CarSpeedUp();
    // The contact flags are raised only after the selection, so the slowdown has to be applied by
    // the move itself, on top of the chosen surface speed.
    pc->_isContactMapBound = c.mapBound;
    pc->_isContactObstacle = c.obstacle;
    // Heading 90 makes forward the world x axis, so one tick's travel shows up there alone: on a
    // road, 9 * 0.02 = 0.18.
    car->transform().setEulerAngles({0, 90, 0});
    tick();
    EXPECT_NEAR(car->transform().position().x, c.expected * 0.02f, 1e-5f) << c.name;
    EXPECT_NEAR(car->transform().position().z, 0, 1e-5f);
}

// The rows fix the order of precedence: ramp beats road, a contact replaces the surface speed (an
// obstacle on a road gives 7, not 9), and the boundary's 5 beats the obstacle's 7.
INSTANTIATE_TEST_SUITE_P(Table, SpeedSelection,
                         ::testing::Values(SpeedCase{"ramp", true, false, false, false, 10},
                                           SpeedCase{"road", false, true, false, false, 9},
                                           SpeedCase{"ramp_before_road", true, true, false, false, 10},
                                           SpeedCase{"other_surface", false, false, false, false, 8},
                                           SpeedCase{"map_boundary", false, false, true, false, 5},
                                           SpeedCase{"obstacle", false, true, false, true, 7},
                                           SpeedCase{"boundary_wins", false, false, true, true, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrivingLevel, FrameTickSelectsTheSpeed) {
    trail->isRoad = true;
    tick();
    EXPECT_FLOAT_EQ(pc->moveSpeed, 9);
    // The road flag is left set on purpose, so 10 here also shows that the ramp is considered
    // first.
    trail->isRamp = true;
    tick();
    EXPECT_FLOAT_EQ(pc->moveSpeed, 10);
    trail->isRamp = trail->isRoad = false;
    tick();
    EXPECT_FLOAT_EQ(pc->moveSpeed, 8);
}

TEST_F(DrivingLevel, StandsBeforeTheStartTurnsWithTheStickAndKeepsDrivingAfterTheEnd) {
    pc->_turningRate = 90;
    stick(1, 0);
    tick(5);
    // Compared exactly, since a car that hasn't started must not move at all, even though five
    // ticks of steering have turned it by 9 degrees.
    EXPECT_EQ(car->transform().position(), Vec3{});
    EXPECT_GT(heading(), 1.0f);
    // Playing was never switched on, so the end-of-level flag alone is what lets the car drive. At
    // the surface speed of 8 one tick covers 0.16, which clears the threshold of 0.1.
    gm->setIsEndOfLevel(true);
    tick();
    EXPECT_GT(car->transform().position().length(), 0.1f);
}

TEST_F(DrivingLevel, ForwardIncludesPitchSoANoseUpCarClimbs) {
    gm->setIsPlaying(true);
    // Negative pitch raises the nose. Of the 0.2 units travelled in one tick, sin(20 degrees)
    // gives a climb of about 0.068.
    car->transform().setEulerAngles({-20, 0, 0});
    tick();
    // moveSpeed is still its constructed 10: the frame tick selects the speed after the physics tick.
    EXPECT_NEAR(car->transform().position().y, 10 * 0.02f * std::sin(20 * 3.1415927f / 180), 1e-4f);
}

// --- contact flags --------------------------------------------------------------------------

TEST_F(DrivingLevel, ContactFlagsFollowTouchesAndOneEndClearsTheFlag) {
    GameObject& wallA = w.create("WallA");
    wallA.setTag("MapBoundary");
    GameObject& wallB = w.create("WallB");
    wallB.setTag("MapBoundary");
    GameObject& rock = w.create("Rock");
    rock.setTag("Obstacle");
    GameObject& tree = w.create("Tree");
    tree.setTag("Tree");

    // The handlers are called directly, with no physics involved. A tag that is neither boundary
    // nor obstacle must leave both flags alone.
    pc->onContactBegin(drivingtest::contactWith(tree));
    EXPECT_FALSE(pc->_isContactMapBound);
    EXPECT_FALSE(pc->_isContactObstacle);
    pc->onContactBegin(drivingtest::contactWith(wallA));
    // A second wall while the first still touches: the flag is a plain bool and not a count, which
    // is why a single end below is enough to clear it.
    pc->onContactBegin(drivingtest::contactWith(wallB));
    pc->onContactBegin(drivingtest::contactWith(rock));
    EXPECT_TRUE(pc->_isContactMapBound);
    EXPECT_TRUE(pc->_isContactObstacle);
    pc->onContactEnd(drivingtest::contactWith(wallA));  // B still touches, yet the flag goes
    EXPECT_FALSE(pc->_isContactMapBound);
    EXPECT_TRUE(pc->_isContactObstacle);
    pc->onContactEnd(drivingtest::contactWith(rock));
    EXPECT_FALSE(pc->_isContactObstacle);
}

TEST_F(DrivingLevel, RealWallContactSlowsTheCar) {
    // A dynamic car body resting against a static wall gets the solid begin from physics.
    gm->setIsPlaying(true);
    dynamicCarBody(false);
    // The box is centred at z 1.9 and 1 deep, so its near face is at 1.4, straight ahead of a car
    // that faces heading 0.
    box("MapBoundary", {0, 0, 1.9f}, {10, 2, 1});
    tick(3);
    // Only the flag is checked here, to show that physics delivers the contact; the speed that
    // follows from it is covered by the SpeedSelection table.
    EXPECT_TRUE(pc->_isContactMapBound);
}

// --- flag release ---------------------------------------------------------------------------

struct ReleaseCase {
    bool left, right, frontObstacle;
    bool mapBoundaryAfter, obstacleAfter;
};

class FlagRelease : public DrivingLevel, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(FlagRelease, ClearsBoundaryWithoutAngledFlagsAndObstacleWithoutTheShortRayToo) {
    const ReleaseCase& c = GetParam();
    pc->isMapBoundary = pc->isObstacle = true;
    pc->isAngleLeftSensor = c.left;
    pc->isAngleRightSensor = c.right;
    pc->isFrontObstacleSensor = c.frontObstacle;
    pc->ReleaseSensorFlags();
    EXPECT_EQ(pc->isMapBoundary, c.mapBoundaryAfter);
    EXPECT_EQ(pc->isObstacle, c.obstacleAfter);
}

// The second row separates the two rules: with only the short ray set, the boundary flag is
// released but the obstacle flag stays. Either angled flag is enough to keep both.
INSTANTIATE_TEST_SUITE_P(Table, FlagRelease,
                         ::testing::Values(ReleaseCase{false, false, false, false, false},
                                           ReleaseCase{false, false, true, false, true},
                                           ReleaseCase{true, false, false, true, true},
                                           ReleaseCase{false, true, false, true, true},
                                           ReleaseCase{true, true, true, true, true}));

// --- stabilisation --------------------------------------------------------------------------

struct AttitudeCase {
    const char* name;
    Vec3 euler;
    Vec3 expected;  // after one pull-back, within 0.3 degree
};

class Stabilization : public DrivingLevel, public ::testing::WithParamInterface<AttitudeCase> {};

TEST_P(Stabilization, PullsBackBeyondTheBoundAndLeavesTheRestAlone) {
    const AttitudeCase& c = GetParam();
    car->transform().setEulerAngles(c.euler);
    pc->CarStabilization();  // on the ground: no nose-down
    const Vec3 e = car->transform().eulerAngles();
    EXPECT_LT(headingGap(e.x, c.expected.x), 0.3f) << c.name << " x " << e.x;
    EXPECT_LT(headingGap(e.y, c.expected.y), 0.3f) << c.name << " y " << e.y;
    EXPECT_LT(headingGap(e.z, c.expected.z), 0.3f) << c.name << " z " << e.z;
}

INSTANTIATE_TEST_SUITE_P(Table, Stabilization,
                         ::testing::Values(AttitudeCase{"roll40", {0, 0, 40}, {0, 0, 32}},
                                           AttitudeCase{"rollminus40", {0, 0, 320}, {0, 0, 328}},
                                           AttitudeCase{"roll25", {0, 0, 25}, {0, 0, 25}},
                                           AttitudeCase{"rollminus25", {0, 0, 335}, {0, 0, 335}},
                                           AttitudeCase{"roll40heading70", {0, 70, 40}, {0, 70, 32}},
                                           AttitudeCase{"pitch50", {50, 0, 0}, {30, 0, 0}},
                                           AttitudeCase{"pitch20", {20, 0, 0}, {20, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrivingLevel, RollOfFortyDegreesComesBackAFifthPerTick) {
    car->transform().setEulerAngles({0, 0, 40});
    tick();
    EXPECT_NEAR(car->transform().eulerAngles().z, 32.0f, 0.4f);
    tick();
    // The value is kept so that the last check can demand exact stillness (0.001) rather than the
    // loose 0.4 allowed around 32 * 0.8 = 25.6. The roll bound therefore lies between 25.6 and 32.
    const float inside = car->transform().eulerAngles().z;
    EXPECT_NEAR(inside, 25.6f, 0.4f);
    tick(3);  // inside the bound now: left alone
    EXPECT_NEAR(car->transform().eulerAngles().z, inside, 1e-3f);
}

struct NoseCase {
    bool ground, road, ramp, stone;
    float pitch;
};

class NoseDown : public DrivingLevel, public ::testing::WithParamInterface<NoseCase> {};

TEST_P(NoseDown, OneDegreeUnlessOnGroundOrRoad) {
    const NoseCase& c = GetParam();
    // All four flags are written because a new trail starts with ground and stone set; a leftover
    // ground flag would suppress the nose-down in every row.
    trail->isGround = c.ground;
    trail->isRoad = c.road;
    trail->isRamp = c.ramp;
    trail->isStone = c.stone;
    pc->CarStabilization();
    EXPECT_NEAR(headingGap(car->transform().eulerAngles().x, c.pitch), 0, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Table, NoseDown,
                         ::testing::Values(NoseCase{true, false, false, false, 0},
                                           NoseCase{false, true, false, false, 0},
                                           NoseCase{false, false, true, false, 1},
                                           NoseCase{false, false, false, true, 1},
                                           NoseCase{false, false, false, false, 1}));

// --- avoidance ------------------------------------------------------------------------------

struct AvoidCase {
    const char* name;
    bool mapBoundary, obstacle, centre, left, right, frontObstacle;
    // Degrees turned in one call; negative is to the left, so -1 ends at heading 359.
    float turn;
};

class Avoidance : public DrivingLevel, public ::testing::WithParamInterface<AvoidCase> {};

TEST_P(Avoidance, TurnsAwayByTheRules) {
    const AvoidCase& c = GetParam();
    pc->isMapBoundary = c.mapBoundary;
    pc->isObstacle = c.obstacle;
    pc->isFrontCenterSensor = c.centre;
    pc->isAngleLeftSensor = c.left;
    pc->isAngleRightSensor = c.right;
    pc->isFrontObstacleSensor = c.frontObstacle;
    pc->AvoidingMapBounds();
    EXPECT_LT(headingGap(heading(), std::fmod(360.0f + c.turn, 360.0f)), 1e-3f) << c.name;
}

// With a boundary, centre gives -1 and right adds another -1, left gives +1 even against centre,
// and both sides cancel to 0. The obstacle rows follow the same pattern with the short ray in
// place of the centre one. A boundary shuts out the obstacle rules, so that row stays at 0, and
// the last row shows that rays without either kind of hit turn nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Avoidance,
    ::testing::Values(AvoidCase{"boundary_centre", true, false, true, false, false, false, -1},
                      AvoidCase{"boundary_centre_and_right", true, false, true, false, true, false, -2},
                      AvoidCase{"boundary_left", true, false, false, true, false, false, 1},
                      AvoidCase{"boundary_centre_left", true, false, true, true, false, false, 1},
                      AvoidCase{"boundary_both_sides", true, false, false, true, true, false, 0},
                      AvoidCase{"boundary_over_obstacle", true, true, false, false, false, true, 0},
                      AvoidCase{"obstacle_short_ray", false, true, false, false, false, true, -1},
                      AvoidCase{"obstacle_right", false, true, false, false, true, true, -2},
                      AvoidCase{"obstacle_left", false, true, false, true, false, true, 1},
                      AvoidCase{"nothing", false, false, true, true, true, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrivingLevel, OtherCarTurnsFiveOnAPointAndAgainWithTheShieldSwitch) {
    auto& pa = car->addComponent<game::PlayerActions>();
    pc->isOtherPlayer = true;
    pc->isFrontCenterSensor = true;
    pc->AvoidingMapBounds();
    EXPECT_NEAR(headingGap(heading(), 0), 0, 1e-3f);  // not on a point, no switch
    pa.isOnPoint = true;
    pc->AvoidingMapBounds();
    EXPECT_NEAR(heading(), 355.0f, 1e-3f);
    // isOnPoint is still set, so both reasons apply in the same call and each turns the car by 5:
    // 355 - 10 = 345.
    pc->isShieldEnemy = true;
    pc->AvoidingMapBounds();
    EXPECT_NEAR(heading(), 345.0f, 1e-3f);
}
