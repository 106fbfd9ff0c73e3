// The rivals in bot-played headless runs, seeded. "Level 1": every rival boards and delivers,
// trains are rammed, nobody's train breaks its lists (the debug builds check them every tick
// and log any fault). Every level: no rival sits stuck on one spot while the level is played
// (positions come from the cars' once-a-second attitude samples in the trace), and every
// solid prop is something the rivals' rays steer round.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "scenarios/program_run.h"

namespace {

using namespace scenario;

const char* const kRivals[] = {"William", "Ashley", "Joshua", "Madison"};
const std::map<std::string, std::string> kRivalOf = {
    {"EnemyOne", "William"}, {"EnemyTwo", "Ashley"}, {"EnemyThree", "Joshua"}, {"EnemyFour", "Madison"}};

// position[1] is left out, so a car that moves along that axis alone still counts as standing on
// its spot.
struct Sample {
    double t;
    double x, z;
};

// What a run's trace tells of the cars: counts by car tag, the rivals' samples by tag, and
// the played stretch from the first point's opening to the level's end.
struct RunTrace {
    std::map<std::string, int> boards, delivers, rams;
    std::map<std::string, std::vector<Sample>> where;
    double start = -1, end = -1;
    std::vector<int> scores;
};

RunTrace readTrace(const fs::path& file) {
    RunTrace r;
    for (const json& e : readLines(file)) {
        const std::string type = e["type"];
        if (type == "board") ++r.boards[e["car"]];
        if (type == "deliver") ++r.delivers[e["car"]];
        if (type == "ram") {
            ++r.rams[e["car"]];
            EXPECT_NE(e["car"], e["victim"]);
            EXPECT_GE(e["cut"].get<int>(), 0);
            EXPECT_GE(e["taken"].get<int>(), 0);
            EXPECT_LE(e["taken"].get<int>(), 4);
        }
        if (type == "point.open" && r.start < 0) r.start = e["t"];
        if (type == "level.end") {
            r.end = e["t"];
            r.scores = e["scores"].get<std::vector<int>>();
        }
        if (type == "wheels.attitude" && kRivalOf.count(e["object"]))
            r.where[kRivalOf.at(e["object"])].push_back({e["t"], e["position"][0], e["position"][2]});
    }
    return r;
}

// The longest stretch of play that a car stayed within 1 unit of where it was.
struct Stand {
    double from = 0, seconds = 0, x = 0, z = 0;
};

Stand longestStand(const std::vector<Sample>& samples, double start, double end) {
    Stand longest;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].t < start || samples[i].t > end) continue;
        size_t j = i;
        while (j + 1 < samples.size() &&
               std::hypot(samples[j + 1].x - samples[i].x, samples[j + 1].z - samples[i].z) <= 1.0)
            ++j;
        const double seconds = std::min(samples[j].t, end) - samples[i].t;
        if (seconds > longest.seconds) longest = {samples[i].t, seconds, samples[i].x, samples[i].z};
    }
    return longest;
}

class RivalsPlay : public ProgramRun, public testing::WithParamInterface<int> {};

TEST_P(RivalsPlay, EveryRivalBoardsAndDeliversAndTrainsAreRammed) {
    const int seed = GetParam();
    ASSERT_EQ(run("--scene 'Level 1' --autoplay --seed " + std::to_string(seed) + " --until-level-end --trace t.jsonl"),
              0)
        << err();
    EXPECT_EQ(err().find("train of"), std::string::npos) << err();

    const RunTrace r = readTrace(dir / "t.jsonl");
    ASSERT_GT(r.start, 0.0);
    ASSERT_GT(r.end, r.start);
    ASSERT_EQ(r.scores.size(), 5u);
    int allRams = 0;
    for (const auto& [car, n] : r.rams) allRams += n;
    EXPECT_GE(allRams, 1) << "nobody rammed anybody";
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(kRivals[k]);
        EXPECT_GE(r.boards.count(kRivals[k]) ? r.boards.at(kRivals[k]) : 0, 1);
        const int delivered = r.delivers.count(kRivals[k]) ? r.delivers.at(kRivals[k]) : 0;
        EXPECT_GE(delivered, 1);
        EXPECT_EQ(r.scores[size_t(k + 1)], delivered);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RivalsPlay, testing::Values(1, 2, 3));

// The scenes with rivals: the ten levels and the tutorial.
std::vector<std::string> rivalScenes() {
    std::vector<std::string> scenes;
    for (int n = 1; n <= 10; ++n) scenes.push_back("Level " + std::to_string(n));
    scenes.push_back("Tutorial Level");
    return scenes;
}

std::string caseName(const std::string& scene) {
    std::string name;
    for (char c : scene)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
}

class RivalsKeepMoving : public ProgramRun, public testing::WithParamInterface<std::tuple<std::string, int>> {};

// Within 1 unit of one spot for more than 10 s of play is stuck.
TEST_P(RivalsKeepMoving, NoRivalStandsOnOneSpotForTenSecondsOfPlay) {
    const auto& [scene, seed] = GetParam();
    std::string input;
    if (scene == "Tutorial Level") {
        // The tutorial stops play three times until its panel's button is tapped.
        std::vector<json> taps;
        for (double t = 0.7; t < 200; t += 0.7) taps.push_back({{"t", t}, {"tap", "TutorialButton"}});
        writeLines(dir / "taps.jsonl", taps);
        input = " --input taps.jsonl";
    }
    ASSERT_EQ(run("--scene '" + scene + "' --autoplay --seed " + std::to_string(seed) +
                  " --until-level-end --trace t.jsonl" + input),
              0)
        << err();
    const RunTrace r = readTrace(dir / "t.jsonl");
    ASSERT_GT(r.start, 0.0);
    ASSERT_GT(r.end, r.start + 10.0);
    ASSERT_EQ(r.where.size(), 4u);
    for (const auto& [car, samples] : r.where) {
        SCOPED_TRACE(car);
        // A sample each second of play, so that a stand cannot hide between two.
        const auto played = std::count_if(samples.begin(), samples.end(),
                                          [&](const Sample& p) { return p.t >= r.start && p.t <= r.end; });
        EXPECT_GE(double(played), r.end - r.start - 1.0);
        const Stand s = longestStand(samples, r.start, r.end);
        EXPECT_LE(s.seconds, 10.0) << "stood near (" << s.x << ", " << s.z << ") from " << s.from << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, RivalsKeepMoving,
                         testing::Combine(testing::ValuesIn(rivalScenes()), testing::Values(1, 2, 3)),
                         [](const auto& info) {
                             return caseName(std::get<0>(info.param)) + "_seed" +
                                    std::to_string(std::get<1>(info.param));
                         });

class SolidProps : public ProgramRun, public testing::WithParamInterface<std::string> {};

// A static solid collider the cars cannot drive over must be one the rays flag, or a car
// that meets it pushes against it with nothing to turn it away.
TEST_P(SolidProps, EveryStaticSolidColliderIsAnObstacleToTheRaysOrASurface) {
    ASSERT_EQ(run("--scene '" + GetParam() + "' --seconds 0.05 --dump d.json"), 0) << err();
    const std::set<std::string> allowed = {"Obstacle", "MapBoundary", "Ground", "Road", "Ramp", "Stone"};
    const json dump = readJson(dir / "d.json");
    std::set<std::string> moving;  // paths of objects with a rigid body; their children move with them
    for (const json& o : dump["objects"])
        if (o.value("components", json::object()).contains("Rigidbody")) moving.insert(o["path"].get<std::string>());
    const auto movesWithABody = [&](const std::string& path) {
        for (std::string p = path;; p.resize(p.rfind('/'))) {
            if (moving.count(p)) return true;
            if (p.find('/') == std::string::npos) return false;
        }
    };
    int solids = 0;
    for (const json& o : dump["objects"]) {
        if (!o.value("activeInHierarchy", true)) continue;
        const std::string path = o["path"];
        for (const char* type : {"BoxCollider", "SphereCollider", "CapsuleCollider"}) {
            const json comps = o.value("components", json::object());
            if (!comps.contains(type) || comps[type].value("isTrigger", false) || !comps[type].value("enabled", true) ||
                movesWithABody(path))
                continue;
            ++solids;
            EXPECT_TRUE(allowed.count(o["tag"].get<std::string>())) << path << " is solid and tagged " << o["tag"];
        }
    }
    EXPECT_GT(solids, 5);
}

std::vector<std::string> scenesWithProps() {
    std::vector<std::string> scenes = rivalScenes();
    scenes.push_back("Test Scene");
    return scenes;
}

INSTANTIATE_TEST_SUITE_P(Scenes, SolidProps, testing::ValuesIn(scenesWithProps()),
                         [](const auto& info) { return caseName(info.param); });

}  // namespace
