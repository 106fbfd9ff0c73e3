// Wheels that carry their body: ride height and level on flat ground, the way back to level,
// a pose tipped by game code every step, slopes, the air, and the field table.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/trace.h"
#include "platform/physics/physics.h"

using namespace convoy;

namespace {

// The shape of the game's cars: mounts 0.5 above the body's origin, 0.35 wheels on 0.3 of
// travel, so mid-travel puts the origin on the ground. The box rides well clear of the ground
// here, so only the wheels can hold it up.
constexpr float kMountX = 0.8f, kMountY = 0.5f, kMountZ = 1.0f;

struct Car {
    GameObject* root = nullptr;
    Rigidbody* body = nullptr;
    std::vector<WheelCollider*> wheels;
};

Car makeCar(World& w, Vec3 pos, Vec3 euler = {}, float rearZ = -kMountZ, bool freeze = false) {
    Car car;
    GameObject& o = w.create("Car");
    o.transform().setPosition(pos);
    o.transform().setEulerAngles(euler);
    car.root = &o;
    car.body = &o.addComponent<Rigidbody>();
    car.body->freezeRotation = freeze;
    auto& box = o.addComponent<BoxCollider>();
    box.center = {0, 0.9f, 0};
    box.size = {1.6f, 0.5f, 3.0f};
    for (float z : {kMountZ, rearZ}) {
        for (float x : {-kMountX, kMountX}) {
            GameObject& m = w.create("Wheel", &o);
            m.transform().setLocalPosition({x, kMountY, z});
            auto& wheel = m.addComponent<WheelCollider>();
            wheel.radius = 0.35f;
            wheel.suspensionDistance = 0.3f;
            car.wheels.push_back(&wheel);
        }
    }
    return car;
}

GameObject& makeGround(World& w, Vec3 euler = {}) {
    GameObject& g = w.create("Ground");
    g.transform().setEulerAngles(euler);
    g.transform().setPosition(g.transform().rotation() * Vec3{0, -0.5f, 0});
    g.addComponent<BoxCollider>().size = {40, 1, 40};
    return g;
}

void step(World& w, int n = 1) {
    for (int i = 0; i < n; ++i) w.frame(World::kFixedStep);
}

float signedAngle(float a) { return a > 180.0f ? a - 360.0f : a; }
float pitchOf(const Car& c) { return signedAngle(c.root->transform().eulerAngles().x); }
float rollOf(const Car& c) { return signedAngle(c.root->transform().eulerAngles().z); }

// Tips its object nose down by so many degrees of world pitch every physics tick, as the game's
// stabilisation does on roads and in the air.
struct Tipper : Component {
    float degrees = 1.0f;
    void onPhysicsTick() override { transform().setEulerAngles(transform().eulerAngles() + Vec3{degrees, 0, 0}); }
};

}  // namespace

TEST(WheelSuspension, BoxOnFourWheelsSettlesLevelAtRideHeightOnFlatGround) {
    World w;
    makeGround(w);
    Car car = makeCar(w, {0, 0.25f, 0});
    step(w, 150);

    const Vec3 p = car.root->transform().position();
    EXPECT_NEAR(p.y, 0.0f, 0.01f) << "rest position is mid-travel: the origin on the ground";
    EXPECT_NEAR(p.x, 0.0f, 0.01f);
    EXPECT_NEAR(p.z, 0.0f, 0.01f);
    EXPECT_LT(std::fabs(pitchOf(car)), 0.1f);
    EXPECT_LT(std::fabs(rollOf(car)), 0.1f);
    float load = 0;
    for (const WheelCollider* wheel : car.wheels) {
        EXPECT_TRUE(wheel->suspensionGrounded());
        EXPECT_NEAR(wheel->suspensionCompression(), 0.5f, 0.05f);
        load += wheel->suspensionForce();
    }
    EXPECT_NEAR(load, 9.81f, 0.3f) << "the springs carry the body's weight";
    EXPECT_LT(car.body->velocity.length(), 0.01f);
}

// Rear wheels twice as far from the centre of mass as the front ones: the front springs carry
// more, so the body still rests level.
TEST(WheelSuspension, UnevenMountsShareTheWeightAndRestLevel) {
    World w;
    makeGround(w);
    Car car = makeCar(w, {0, 0.1f, 0}, {}, -2.0f);
    step(w, 150);
    EXPECT_LT(std::fabs(pitchOf(car)), 0.2f);
    EXPECT_NEAR(car.root->transform().position().y, 0.0f, 0.01f);
    EXPECT_GT(car.wheels[0]->suspensionForce(), 1.5f * car.wheels[2]->suspensionForce());
}

struct TiltCase {
    const char* name;
    Vec3 euler;
};

class WheelSuspensionTilt : public ::testing::TestWithParam<TiltCase> {};

TEST_P(WheelSuspensionTilt, ReturnsTowardsLevel) {
    World w;
    makeGround(w);
    const Vec3 start = GetParam().euler;
    Car car = makeCar(w, {0, 0.05f, 0}, start);
    const float before = std::max(std::fabs(signedAngle(start.x)), std::fabs(signedAngle(start.z)));
    step(w, 10);
    const float early = std::max(std::fabs(pitchOf(car)), std::fabs(rollOf(car)));
    EXPECT_LT(early, before) << "0.2 s in";
    step(w, 40);
    EXPECT_LT(std::fabs(pitchOf(car)), 0.1f * before);
    EXPECT_LT(std::fabs(rollOf(car)), 0.1f * before);
    EXPECT_NEAR(car.root->transform().position().y, 0.0f, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Tilts, WheelSuspensionTilt,
                         ::testing::Values(TiltCase{"NoseDown", {10, 0, 0}}, TiltCase{"NoseUp", {-10, 0, 0}},
                                           TiltCase{"RolledRight", {0, 0, 8}}, TiltCase{"RolledLeft", {0, 30, -8}},
                                           TiltCase{"Both", {6, 90, 6}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TipCase {
    const char* name;
    float degreesPerTick;
    bool freezeRotation;
    bool staysLevel;
};

class WheelSuspensionTip : public ::testing::TestWithParam<TipCase> {};

// The game writes its nose-down step into the pose on every tick; standing on its wheels the
// body is pushed back each step and never builds up a tilt. Held upright by freezing its
// rotation instead, nothing pushes back.
TEST_P(WheelSuspensionTip, NoseDownWrittenEveryTickIsPushedBackByTheGround) {
    World w;
    makeGround(w);
    Car car = makeCar(w, {0, 0.0f, 0}, {}, -kMountZ, GetParam().freezeRotation);
    car.root->addComponent<Tipper>().degrees = GetParam().degreesPerTick;
    float worst = 0;
    float lowest = 1e9f, highest = -1e9f;
    for (int i = 0; i < 150; ++i) {
        step(w);
        worst = std::max(worst, std::fabs(pitchOf(car)));
        lowest = std::min(lowest, car.root->transform().position().y);
        highest = std::max(highest, car.root->transform().position().y);
    }
    if (GetParam().staysLevel) {
        EXPECT_LT(worst, GetParam().degreesPerTick + 1.0f);
        EXPECT_GT(lowest, -0.05f) << "sank";
        EXPECT_LT(highest, 0.1f) << "lifted off";
    } else {
        EXPECT_GT(worst, 20.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Tips, WheelSuspensionTip,
                         ::testing::Values(TipCase{"OneDegree", 1.0f, false, true},
                                           TipCase{"TwoDegrees", 2.0f, false, true},
                                           TipCase{"FrozenRotation", 1.0f, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WheelSuspension, BodyOnASlopeTiltsWithIt) {
    World w;
    makeGround(w, {-10, 0, 0});  // rises towards +z
    Car car = makeCar(w, {0, 0.3f, 0});
    step(w, 150);
    EXPECT_NEAR(pitchOf(car), -10.0f, 1.0f) << "nose up the slope";
    EXPECT_LT(std::fabs(rollOf(car)), 0.5f);
    for (const WheelCollider* wheel : car.wheels) EXPECT_TRUE(wheel->suspensionGrounded());
    // Grip holds it where it stands rather than letting it roll down.
    const Vec3 p = car.root->transform().position();
    EXPECT_LT(std::fabs(p.z), 0.3f);
    EXPECT_NEAR(p.y, 0.0f, 0.1f);
}

// Mounts pressed below the surface (a body shoved into the ground) still find it: the springs
// push the body back up to its ride height without throwing it into the air.
TEST(WheelSuspension, MountsBelowTheSurfacePushTheBodyBackOutWithoutLaunchingIt) {
    World w;
    makeGround(w);
    Car car = makeCar(w, {0, -0.6f, 0});
    step(w);
    for (const WheelCollider* wheel : car.wheels) {
        EXPECT_TRUE(wheel->suspensionGrounded());
        EXPECT_GT(wheel->suspensionCompression(), 1.0f) << "past the stop";
    }
    float highest = -1e9f;
    for (int i = 0; i < 150; ++i) {
        step(w);
        highest = std::max(highest, car.root->transform().position().y);
    }
    EXPECT_LT(highest, 0.3f);
    EXPECT_NEAR(car.root->transform().position().y, 0.0f, 0.01f);
    EXPECT_LT(std::fabs(pitchOf(car)), 0.1f);
}

TEST(WheelSuspension, AirborneWheelsApplyNoForce) {
    World w;
    makeGround(w);
    Car car = makeCar(w, {0, 5.0f, 0}, {5, 0, 0});
    step(w);
    for (const WheelCollider* wheel : car.wheels) {
        EXPECT_FALSE(wheel->suspensionGrounded());
        EXPECT_EQ(wheel->suspensionForce(), 0.0f);
    }
    EXPECT_NEAR(car.body->velocity.y, -9.81f * World::kFixedStep, 1e-4f) << "gravity alone";
    EXPECT_EQ(car.body->angularVelocity.length(), 0.0f) << "no torque in the air";
}

TEST(WheelSuspension, KinematicBodiesAndDisabledWheelsCarryNothing) {
    World w;
    makeGround(w);
    Car held = makeCar(w, {0, 0.0f, 0});
    held.body->isKinematic = true;
    Car loose = makeCar(w, {5, 0.0f, 0});
    for (WheelCollider* wheel : loose.wheels) wheel->setEnabled(false);
    step(w, 25);
    for (const WheelCollider* wheel : held.wheels) EXPECT_EQ(wheel->suspensionForce(), 0.0f);
    for (const WheelCollider* wheel : loose.wheels) EXPECT_FALSE(wheel->suspensionGrounded());
    EXPECT_EQ(held.root->transform().position().y, 0.0f);
    EXPECT_LT(loose.root->transform().position().y, -0.1f) << "no springs: falls until its box lands";
}

TEST(WheelSuspension, SettingsAreInTheFieldTableInOrder) {
    registerPhysicsTypes();
    const TypeInfo* t = TypeRegistry::instance().find("WheelCollider");
    ASSERT_NE(t, nullptr);
    std::vector<std::string> names;
    for (const FieldInfo& f : t->fields) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"center", "radius", "suspensionDistance", "mass", "speedThreshold",
                                               "stepsBelowThreshold", "stepsAboveThreshold", "suspensionFrequency",
                                               "suspensionDampingRatio", "suspensionTargetPosition", "forwardFriction",
                                               "sidewaysFriction"}));
    const WheelCollider defaults;
    EXPECT_EQ(defaults.suspensionFrequency, 4.0f);
    EXPECT_EQ(defaults.suspensionDampingRatio, 0.7f);
    EXPECT_EQ(defaults.suspensionTargetPosition, 0.5f);
    EXPECT_EQ(t->field("suspensionTargetPosition")->kind, FieldKind::Float);
}

TEST(WheelSuspension, TracingSamplesTheAttitudeOfBodiesOnWheels) {
    Trace::instance().captureToMemory();
    {
        World w;
        makeGround(w);
        Car car = makeCar(w, {0, 0.0f, 0});
        car.root->addComponent<Tipper>().degrees = 1.0f;
        step(w, 2 * WheelSuspension::kAttitudeSampleSteps);
    }
    const std::string lines = Trace::instance().captured();
    Trace::instance().close();
    std::vector<nlohmann::json> samples;
    size_t from = 0;
    for (size_t end; (end = lines.find('\n', from)) != std::string::npos; from = end + 1) {
        const nlohmann::json line = nlohmann::json::parse(lines.substr(from, end - from));
        if (line["type"] == "wheels.attitude") samples.push_back(line);
    }
    ASSERT_EQ(samples.size(), 2u) << lines;
    EXPECT_GT(samples[0]["maxPitch"].get<double>(), 0.5) << "the first tips, before the springs catch them";
    for (const nlohmann::json& s : samples) {
        EXPECT_EQ(s["object"], "Car");
        EXPECT_EQ(s["grounded"], 4);
        // Measured as the step finds the pose, after the tip was written: no tilt builds up.
        EXPECT_LT(s["maxPitch"].get<double>(), 2.0);
        EXPECT_LT(std::fabs(s["pitch"].get<double>()), 2.0);
        EXPECT_NEAR(s["position"][1].get<double>(), 0.0, 0.05);
    }
}
