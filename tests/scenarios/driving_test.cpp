// "Level 1" driven by the program itself: the bot plays it to the end, A and D steer a run
// given --keys, and under a display a held stick moves the car with the camera behind it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/math/quat.h"
#include "support/node_skip.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr double kFrame = 1.0 / 60.0;

std::vector<json> traceLines(const fs::path& p) {
    std::vector<json> lines;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(json::parse(line));
    return lines;
}

std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The dumped object with this name (null when absent).
json dumpedObject(const fs::path& dumpFile, const std::string& name) {
    std::ifstream in(dumpFile);
    const json dump = json::parse(in);
    for (const json& o : dump["objects"])
        if (o["name"] == name) return o;
    return nullptr;
}

struct V3 {
    double x, y, z;
};
V3 position(const json& o) { return {o["position"][0], o["position"][1], o["position"][2]}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double length(V3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

double headingGap(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

class DrivingScenario : public testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        SKIP_UNDER_NODE(convoy::test::node::kProgram);
        dir = fs::temp_directory_path() / ("convoy-driving-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        if (!HasFailure()) fs::remove_all(dir, ec);
    }
    void script(const std::string& file, const std::string& lines) { std::ofstream(dir / file) << lines; }
    // `prefix` goes before the program (a display wrapper).
    int run(const std::string& args, const std::string& prefix = "") {
        const std::string cmd = "cd '" + dir.string() + "' && ALSOFT_DRIVERS=null " + prefix +
                                " '" CONVOY_BINARY "' --headless --assets '" CONVOY_SOURCE_DIR "/assets' --data-dir '" +
                                (dir / "data").string() + "' " + args + " >out.txt 2>err.txt";
        const int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string err() const { return fileText(dir / "err.txt"); }
};

// The bot boards people and delivers them; the run stops at the level end.
TEST_F(DrivingScenario, AutoplayBoardsAndDeliversAndStopsAtTheLevelEnd) {
    ASSERT_EQ(run("--scene 'Level 1' --autoplay --until-level-end --trace t.jsonl --dump d.json"), 0) << err();

    int boarded = 0, delivered = 0, lastPlayerScore = 0, gained = 0;
    std::vector<json> ends;
    double lastT = 0;
    for (const json& line : traceLines(dir / "t.jsonl")) {
        const std::string type = line["type"];
        lastT = std::max(lastT, line["t"].get<double>());
        if (type == "board" && line["car"] == "Player") ++boarded;
        // Passengers also come aboard from a rammed trailer or a loose one picked up.
        if (type == "ram" && line["car"] == "Player") gained += line["taken"].get<int>();
        if (type == "collect" && line["car"] == "Player") gained += line["passengers"].get<int>();
        if (type == "deliver" && line["car"] == "Player") {
            ++delivered;
            lastPlayerScore = line["score"];
        }
        if (type == "level.end") ends.push_back(line);
    }
    EXPECT_GT(boarded, 0);
    EXPECT_GT(delivered, 0);
    EXPECT_LE(delivered, boarded + gained);
    EXPECT_EQ(lastPlayerScore, delivered);  // one point per delivered passenger

    ASSERT_EQ(ends.size(), 1u) << "the level did not end (or ended twice)";
    ASSERT_EQ(ends[0]["scores"].size(), 5u);
    EXPECT_GT(ends[0]["scores"][0].get<int>(), 0);
    EXPECT_EQ(ends[0]["scores"][0].get<int>(), lastPlayerScore);

    // Stopped on the first frame after the end, not at the run cap.
    const double end = ends[0]["t"];
    EXPECT_LE(lastT, end + 2 * kFrame);
    std::ifstream in(dir / "d.json");
    const json dump = json::parse(in);
    EXPECT_LE(dump["time"].get<double>(), end + 2 * kFrame);
    EXPECT_EQ(err().find("did not end"), std::string::npos) << err();

#ifdef CONVOY_DEBUG_CHECKS
    // Debug builds check the train's lists on every physics tick and log any break.
    EXPECT_EQ(err().find("train of "), std::string::npos) << err();
#endif
}

// Without --keys the level keeps its joystick: D does nothing. With --keys, D held for half
// a second turns the car right by 2 degrees a tick, and A turns it back.
TEST_F(DrivingScenario, KeysRunSteersWithAAndD) {
    script("keys.jsonl",
           "{\"t\":0.1,\"call\":\"UIManager.IsPlayingTrue\"}\n"
           "{\"t\":0.2,\"press\":\"D\"}\n"
           "{\"t\":0.7,\"release\":\"D\"}\n");
    ASSERT_EQ(run("--scene 'Level 1' --seconds 0.1 --dump start.json"), 0) << err();
    const double startHeading = dumpedObject(dir / "start.json", "PlayerCar")["euler"][1];

    ASSERT_EQ(run("--scene 'Level 1' --input keys.jsonl --seconds 1 --dump joystick.json"), 0) << err();
    const json joystickCar = dumpedObject(dir / "joystick.json", "PlayerCar");
    EXPECT_LT(headingGap(joystickCar["euler"][1], startHeading), 0.01) << "D steered a joystick level";

    ASSERT_EQ(run("--scene 'Level 1' --keys --input keys.jsonl --seconds 1 --dump keys.json"), 0) << err();
    const json keysCar = dumpedObject(dir / "keys.json", "PlayerCar");
    EXPECT_EQ(keysCar["components"]["PlayerController"]["isMobileController"], false);
    // 0.5 s of D at 60 frames a second is 25 physics ticks, give or take one at each edge.
    const double turned = std::fmod(keysCar["euler"][1].get<double>() - startHeading + 360.0, 360.0);
    EXPECT_GE(turned, 2.0 * 24 - 0.01);
    EXPECT_LE(turned, 2.0 * 26 + 0.01);
    EXPECT_GT(length(position(keysCar) - position(joystickCar)), 0.5) << "the two runs drove alike";

    script("both.jsonl",
           "{\"t\":0.1,\"call\":\"UIManager.IsPlayingTrue\"}\n"
           "{\"t\":0.2,\"press\":\"D\"}\n"
           "{\"t\":0.2,\"press\":\"A\"}\n");
    ASSERT_EQ(run("--scene 'Level 1' --keys --input both.jsonl --seconds 0.7 --dump both.json"), 0) << err();
    const double both =
        std::fmod(dumpedObject(dir / "both.json", "PlayerCar")["euler"][1].get<double>() - startHeading + 360.0, 360.0);
    EXPECT_GT(both, 180.0) << "A and D held together should turn left, got +" << both;
}

// The showcase drives too: the player's car there moves with the stick on real surfaces, and
// the scene has a collider on each surface, wall and obstacle tag.
TEST_F(DrivingScenario, TestSceneIsDrivable) {
    script("stick.jsonl", "{\"t\":0.3,\"stick\":[0.5,1]}\n");
    ASSERT_EQ(run("--scene 'Test Scene' --input stick.jsonl --seconds 2 --dump d.json"), 0) << err();
    const json car = dumpedObject(dir / "d.json", "PlayerCar");
    ASSERT_FALSE(car.is_null());
    EXPECT_GT(length(position(car) - V3{0, 0.05, -16}), 8.0);
    EXPECT_TRUE(dumpedObject(dir / "d.json", "Car")["components"].contains("ShowcaseDriver"));

    std::ifstream in(fs::path(CONVOY_SOURCE_DIR) / "assets/scenes/Test Scene.json");
    const json scene = json::parse(in);
    for (const char* tag : {"Ground", "Road", "Ramp", "Stone", "MapBoundary", "Obstacle"}) {
        bool found = false;
        for (const json& o : scene["objects"]) {
            if (o.value("tag", "") != tag) continue;
            for (const json& c : o.value("components", json::array())) found = found || c["type"] == "BoxCollider";
        }
        EXPECT_TRUE(found) << tag;
    }
}

// A stick held to the right for 1 s and for 3 s: the car has moved between the two pictures,
// the camera kept its place behind it, and the pictures differ.
TEST_F(DrivingScenario, HeldStickMovesTheCarAndTheCameraFollowsOnScreen) {
    // The display and GL drivers keep a few allocations to the end (not ours): in
    // sanitizer builds the drawing runs do not count them as leaks.
    std::string prefix = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"";
    if (!std::getenv("DISPLAY")) {
        if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no display and no xvfb-run";
        prefix += " xvfb-run -a -s '-screen 0 1080x1920x24'";
    }
    script("hold.jsonl",
           "{\"t\":0,\"call\":\"UIManager.IsPlayingTrue\"}\n"
           "{\"t\":0.6,\"stick\":[1,0.3]}\n");
    for (const char* s : {"1", "3"}) {
        ASSERT_EQ(run(std::string("--scene 'Level 1' --input hold.jsonl --seconds ") + s + " --dump d" + s +
                          ".json --screenshot s" + s + ".png",
                      prefix),
                  0)
            << err();
    }
    const json car1 = dumpedObject(dir / "d1.json", "PlayerCar"), car3 = dumpedObject(dir / "d3.json", "PlayerCar");
    const json cam1 = dumpedObject(dir / "d1.json", "Main Camera"), cam3 = dumpedObject(dir / "d3.json", "Main Camera");
    ASSERT_FALSE(car1.is_null() || car3.is_null() || cam1.is_null() || cam3.is_null());

    const V3 moved = position(car3) - position(car1);
    EXPECT_GT(length(moved), 10.0) << "two seconds of driving";
    // Stick right and a little up: the car heads east of north-east.
    EXPECT_GT(moved.x, 0.0);
    EXPECT_GT(moved.x, std::fabs(moved.z));

    const V3 offset1 = position(cam1) - position(car1), offset3 = position(cam3) - position(car3);
    EXPECT_GT(length(position(cam3) - position(cam1)), 10.0) << "the camera stayed put";
    EXPECT_LT(length(offset3 - offset1), 2.0) << "the camera fell behind the car";

    const std::string png1 = fileText(dir / "s1.png"), png3 = fileText(dir / "s3.png");
    ASSERT_GT(png1.size(), 1000u);
    ASSERT_GT(png3.size(), 1000u);
    EXPECT_EQ(png1.substr(1, 3), "PNG");
    EXPECT_NE(png1, png3);
}

// The stick held on the road ring: the road tips the car's nose down by a degree on every tick,
// and its wheels push it back, so the car stays level on the road, neither sinking into it nor
// lifting off, over the whole drive (sampled every physics step through the trace).
TEST_F(DrivingScenario, HeldStickOnARoadKeepsTheCarLevel) {
    script("hold.jsonl",
           "{\"t\":0.5,\"call\":\"UIManager.IsPlayingTrue\"}\n"
           "{\"t\":0.6,\"stick\":[1,0.3]}\n");
    ASSERT_EQ(run("--scene 'Level 1' --input hold.jsonl --seconds 3.2 --trace t.jsonl --dump d.json"), 0) << err();
    const json car = dumpedObject(dir / "d.json", "PlayerCar");
    ASSERT_FALSE(car.is_null());
    EXPECT_EQ(car["components"]["WheelTrail"]["isRoad"], true) << "the drive should end on the road";
    const double pitch = car["euler"][0].get<double>();
    EXPECT_LT(std::fabs(pitch > 180 ? pitch - 360 : pitch), 3.0);

    int samples = 0;
    for (const json& line : traceLines(dir / "t.jsonl")) {
        if (line["type"] != "wheels.attitude" || line["object"] != "PlayerCar") continue;
        const double t = line["t"];
        if (t < 1.0) continue;  // on the road from about 0.8 s
        ++samples;
        EXPECT_LT(line["maxPitch"].get<double>(), 5.0) << "at " << t;  // 25 to 28 degrees when nothing pushed back
        EXPECT_LT(line["maxRoll"].get<double>(), 5.0) << "at " << t;
        EXPECT_GT(line["position"][1].get<double>(), -0.02) << "sank into the road at " << t;
        EXPECT_LT(line["position"][1].get<double>(), 0.1) << "lifted off at " << t;
        EXPECT_EQ(line["grounded"], 4) << "at " << t;
    }
    EXPECT_GE(samples, 2);
}

}  // namespace

// --- the visible wheels ---------------------------------------------------------------------

// The heading, in 0..180, of the line along a dumped tyre's axle (its cylinder's own axis),
// and how far that axle leans out of the horizontal.
struct Axle {
    double line, lean;
};
Axle axleOf(const json& o) {
    const convoy::Vec3 e{o["euler"][0].get<float>(), o["euler"][1].get<float>(), o["euler"][2].get<float>()};
    const convoy::Vec3 a = convoy::Quat::fromEuler(e) * convoy::Vec3::up();
    double line = std::atan2(double(a.x), double(a.z)) * 180.0 / 3.14159265358979;
    line = std::fmod(line + 360.0, 180.0);
    return {line, std::fabs(std::asin(std::clamp(double(a.y), -1.0, 1.0))) * 180.0 / 3.14159265358979};
}
double lineGap(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 180.0);
    return d > 90.0 ? 180.0 - d : d;
}

json dumpedPath(const fs::path& dumpFile, const std::string& path) {
    std::ifstream in(dumpFile);
    const json dump = json::parse(in);
    for (const json& o : dump["objects"])
        if (o["path"] == path) return o;
    return nullptr;
}

struct SteerCase {
    const char* name;
    std::string args;       // --keys or nothing
    std::string input;      // script lines
    bool absolute;          // the stick steers to a world heading, the keys by an angle off the car
    double frontOffTheCar;  // the front axles' line: the car's heading + 90 + this, or, absolute, 90 + this
    std::string seconds = "0.3";
};

class SteeredTyres : public DrivingScenario, public testing::WithParamInterface<SteerCase> {};

TEST_P(SteeredTyres, TheVisibleFrontTyresTurnAndEveryTyreStandsOnItsAxle) {
    const SteerCase& c = GetParam();
    script("steer.jsonl", c.input);
    ASSERT_EQ(run("--scene 'Level 1' " + c.args + " --input steer.jsonl --seconds " + c.seconds + " --dump steer.json"),
              0)
        << err();
    const fs::path dump = dir / "steer.json";
    const double car = dumpedPath(dump, "PlayerCar")["euler"][1];
    for (const char* knuckle : {"SteerLeft", "SteerRight"}) {
        const json tyre = dumpedPath(dump, std::string("PlayerCar/") + knuckle + "/CompactTyre");
        ASSERT_FALSE(tyre.is_null()) << knuckle;
        EXPECT_TRUE(tyre["activeInHierarchy"].get<bool>()) << knuckle;
        const Axle a = axleOf(tyre);
        // The knuckle's steering axis stands 2 degrees off upright: a 30 degree turn leans it by 1.
        EXPECT_LT(a.lean, 1.5) << knuckle << ": a steered tyre leans, it does not turn";
        const double want = (c.absolute ? 90.0 : car + 90.0) + c.frontOffTheCar;
        EXPECT_LT(lineGap(a.line, want), 1.0) << knuckle << ": axle at " << a.line << ", car at " << car;
    }
    // The rear tyres follow their physical wheels and stand across the car.
    for (const char* rear : {"RearLeft", "RearRight"}) {
        const json tyre = dumpedPath(dump, std::string("PlayerCar/Wheels/CompactWheels/") + rear + "/Tyre");
        ASSERT_FALSE(tyre.is_null()) << rear;
        const Axle a = axleOf(tyre);
        EXPECT_LT(a.lean, 1.0) << rear;
        EXPECT_LT(lineGap(a.line, car + 90.0), 1.0) << rear;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SteeredTyres,
    testing::Values(SteerCase{"atRest", "", "", false, 0.0},
                    SteerCase{"keyD", "--keys", "{\"t\":0.2,\"press\":\"D\"}\n", false, 30.0},
                    SteerCase{"keyA", "--keys", "{\"t\":0.2,\"press\":\"A\"}\n", false, -30.0},
                    // Held for 150 ticks: the angle written back each tick does not build up.
                    SteerCase{"keyDHeld", "--keys", "{\"t\":0.2,\"press\":\"D\"}\n", false, 30.0, "3.2"},
                    // Stick right: the tyres point to the world's right however far the car has turned.
                    SteerCase{"stickRight", "", "{\"t\":0.2,\"stick\":[1,0]}\n", true, 90.0},
                    SteerCase{"stickBack", "", "{\"t\":0.2,\"stick\":[0,-1]}\n", true, 180.0},
                    SteerCase{"stickLetGo", "", "{\"t\":0.15,\"stick\":[1,0]}\n{\"t\":0.25,\"stick\":[0,0]}\n", false,
                              0.0}),
    [](const auto& info) { return std::string(info.param.name); });
