/*
 * Checks the surface flags a car's wheel trail keeps, what follows from them, and the smaller
 * wheel components. During play a contact rewrites the flags; each tick then passes them to the
 * player's train and switches tyre trails and dust. Some tests hand contacts straight to the
 * trail, others let physics produce them. The remaining tests cover which wheel model is shown,
 * options copied to a wheel collider on activation, and a visible wheel following a physical one.
 */
#include "driving/wheels.h"
#include "driving_fixture.h"
#include "platform/core/contact.h"
#include "platform/render/effects.h"
#include "train/player_actions.h"

using namespace convoy;
using drivingtest::DrivingLevel;

struct Surfaces {
    bool ground, ramp, stone, road;
    // Comparing all four at once means a flag wrongly left set fails a test just as a missing one
    // does.
    bool operator==(const Surfaces&) const = default;
};

Surfaces flags(const game::WheelTrail& t) { return {t.isGround, t.isRamp, t.isStone, t.isRoad}; }

TEST_F(DrivingLevel, SurfaceFlagsStartOnGroundAndStone) {
    // Ground and stone together is a state that no single contact in the table below produces, so
    // it marks a trail that hasn't yet taken in a contact.
    EXPECT_EQ(flags(*trail), (Surfaces{true, false, true, false}));
}

struct SurfaceCase {
    const char* name;
    std::vector<const char*> touches;  // in report order
    Surfaces expected;
};

class SurfaceFlags : public DrivingLevel, public ::testing::WithParamInterface<SurfaceCase> {};

TEST_P(SurfaceFlags, TheLastContactDecides) {
    const SurfaceCase& c = GetParam();
    // Contacts are ignored outside play, so without this every row would still show the starting
    // flags.
    gm->setIsPlaying(true);
    for (const char* tag : c.touches) {
        GameObject& o = w.create(std::string(tag) + "Thing");
        o.setTag(tag);
        trail->onContactStay(drivingtest::contactWith(o));
    }
    EXPECT_EQ(flags(*trail), c.expected) << c.name;
}

// Each contact rewrites all four flags, so nothing builds up: after ground, a wall leaves none
// set, and so does a trailer. Even the single-contact rows prove clearing, because stone is set at
// the start.
INSTANTIATE_TEST_SUITE_P(
    Table, SurfaceFlags,
    ::testing::Values(SurfaceCase{"ground", {"Ground"}, {true, false, false, false}},
                      SurfaceCase{"ramp", {"Ramp"}, {false, true, false, false}},
                      SurfaceCase{"stone", {"Stone"}, {false, false, true, false}},
                      SurfaceCase{"road", {"Road"}, {false, false, false, true}},
                      SurfaceCase{"wall_after_ground", {"Ground", "MapBoundary"}, {false, false, false, false}},
                      SurfaceCase{"ground_after_wall", {"MapBoundary", "Ground"}, {true, false, false, false}},
                      SurfaceCase{"road_then_ramp", {"Road", "Ramp"}, {false, true, false, false}},
                      SurfaceCase{"trailer", {"PlayerTrailer"}, {false, false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrivingLevel, SurfaceFlagsKeepTheirValuesOutsidePlay) {
    GameObject& road = w.create("Road");
    road.setTag("Road");
    // Before the start the road contact is dropped and the starting flags stay; the same contact
    // counts once play is on.
    trail->onContactStay(drivingtest::contactWith(road));
    EXPECT_EQ(flags(*trail), (Surfaces{true, false, true, false}));
    gm->setIsPlaying(true);
    trail->onContactStay(drivingtest::contactWith(road));
    gm->setIsPlaying(false);
    // After the end the flags freeze at their last value in play, so the ground contact below must
    // not replace road.
    gm->setIsEndOfLevel(true);
    GameObject& ground = w.create("Ground");
    ground.setTag("Ground");
    trail->onContactStay(drivingtest::contactWith(ground));
    EXPECT_EQ(flags(*trail), (Surfaces{false, false, false, true}));
}

TEST_F(DrivingLevel, RealGroundContactReportsGround) {
    gm->setIsPlaying(true);
    dynamicCarBody(true);
    car->transform().setPosition({0, 0.55f, 0});
    box("Road", {0, -0.5f, 0}, {20, 1, 20});
    // The slab's top is at y 0, and twenty ticks give the body 0.4 s to settle on it. At 10 units
    // per second or less the car covers at most 4 units, well within the slab's 10 to each side.
    tick(20);
    EXPECT_EQ(flags(*trail), (Surfaces{false, false, false, true}));
}

TEST_F(DrivingLevel, PlayerCarRelaysGroundRampRoadToItsTrain) {
    auto& pa = car->addComponent<game::PlayerActions>();
    // Adding the component makes it the shared instance. This is asserted first because the checks
    // below read pa directly.
    ASSERT_EQ(game::PlayerActions::instance.get(), &pa);
    trail->isGround = false;
    // Ramp and road are set together, which no single contact does, to show that each flag is
    // passed on separately.
    trail->isRamp = true;
    trail->isRoad = true;
    tick();
    EXPECT_FALSE(pa.isGround);
    EXPECT_TRUE(pa.isRamp);
    EXPECT_TRUE(pa.isRoad);
}

TEST_F(DrivingLevel, RivalCarDoesNotWriteThePlayersTrain) {
    auto& pa = car->addComponent<game::PlayerActions>();
    GameObject* rival = w.find("EnemyOne");
    auto& rivalTrail = rival->addComponent<game::WheelTrail>();
    // Both trails run in the same tick with opposite ramp flags, so a rival that also wrote to the
    // player's train could leave true there.
    rivalTrail.isRamp = true;
    trail->isRamp = false;
    tick();
    EXPECT_FALSE(pa.isRamp);
}

TEST_F(DrivingLevel, TrailsAndDustFollowTheGroundFlag) {
    GameObject& fx = w.create("Tyres", car);
    auto& t1 = fx.addComponent<TrailRenderer>();
    GameObject& fx2 = w.create("Dust", car);
    auto& dust = fx2.addComponent<ParticleSystem>();
    // With automatic start off, the dust can only be playing because the trail started it. The
    // tyre trail is likewise set to the opposite of what the first tick should produce.
    dust.playOnAwake = false;
    trail->_trails.add(Ref<TrailRenderer>(&t1));
    trail->_trails.add(Ref<TrailRenderer>());  // a missing entry is skipped
    trail->_particle.add(Ref<ParticleSystem>(&dust));
    t1.emitting = false;
    tick();
    EXPECT_TRUE(t1.emitting);  // on the ground from construction, before the level starts
    EXPECT_TRUE(dust.isPlaying());
    trail->isGround = false;
    tick();
    EXPECT_FALSE(t1.emitting);
    EXPECT_FALSE(dust.isPlaying());
}

TEST_F(DrivingLevel, WheelSelectShowsTheSelectedModelsWheels) {
    GameObject& holder = w.create("Wheels");
    auto& select = holder.addComponent<game::WheelSelect>();
    std::vector<GameObject*> sets;
    for (int i = 0; i < 3; ++i) {
        GameObject& s = w.create("WheelSet" + std::to_string(i), &holder);
        sets.push_back(&s);
        select.wheelModels.add(s.ref());
    }
    // Each list has a single 1, marking the set to show. The order matters: the last list leaves
    // set 1 active, which the short-list check at the end relies on.
    for (const std::vector<int32_t>& selection : std::vector<std::vector<int32_t>>{{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}) {
        gm->_selectedCars.clear();
        for (int32_t v : selection) gm->_selectedCars.add(v);
        tick();
        for (size_t i = 0; i < sets.size(); ++i) EXPECT_EQ(sets[i]->activeSelf(), selection[i] == 1) << i;
    }
    // A wheel set past the end of the selection list stays as it is.
    gm->_selectedCars.clear();
    // The list now has one entry, a 0 for set 0. Set 1 has no entry, so it must stay visible and
    // not be hidden by default.
    gm->_selectedCars.add(0);
    tick();
    EXPECT_FALSE(sets[0]->activeSelf());
    EXPECT_TRUE(sets[1]->activeSelf());
}

TEST_F(DrivingLevel, WheelColliderOptionsSetTheSubStepsOnCreation) {
    GameObject& w1 = w.create("PhysWheel", nullptr);
    // The object is inactive while the components are added, so the three values can be filled in
    // before activation copies them to the collider.
    w1.setActive(false);
    auto& wc = w1.addComponent<WheelCollider>();
    auto& opt = w1.addComponent<game::WheelColliderOptions>();
    opt.param1 = 7.5f;
    opt.param2 = 3;
    opt.param3 = 4;
    w1.setActive(true);
    EXPECT_FLOAT_EQ(wc.speedThreshold, 7.5f);
    EXPECT_EQ(wc.stepsBelowThreshold, 3);
    EXPECT_EQ(wc.stepsAboveThreshold, 4);
}

TEST_F(DrivingLevel, CarWheelTakesThePhysicalWheelsPose) {
    box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    GameObject& phys = w.create("PhysWheel", car);
    // The mount is 0.6 above the ground and the radius is 0.4, so the wheel hangs 0.2 below it,
    // within the 0.5 of suspension travel, and its centre rests at y 0.4.
    phys.transform().setLocalPosition({1, 0.6f, 1});
    auto& wc = phys.addComponent<WheelCollider>();
    wc.radius = 0.4f;
    wc.suspensionDistance = 0.5f;
    GameObject& visual = w.create("VisualWheel", car);
    auto& cw = visual.addComponent<game::CarWheel>();
    cw.targetWheel = Ref<WheelCollider>(&wc);
    tick(2);
    Vec3 p;
    Quat q;
    wc.getWorldPose(p, q);
    EXPECT_TRUE(approxEqual(visual.transform().position(), p, 1e-4f));
    EXPECT_TRUE(approxEqual(visual.transform().rotation(), q, 0.01f));
    // A fixed height is checked as well, because the comparison above would also pass if both
    // wheels shared the same wrong pose.
    EXPECT_NEAR(p.y, 0.4f, 0.05f);  // resting on the ground at its radius
}
