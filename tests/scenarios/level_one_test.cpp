// "Level 1" played headless from its start control to its end: the point timeline, the
// level end and the saved progress, as the program writes them to its trace and dump.
#include <algorithm>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

using namespace scenario;

constexpr double kFrame = 1.0 / 60.0;  // the headless frame length

// The number of ordinary points the level's sequencer opens, from the scene file itself.
int ordinaryPoints(const json& scene) {
    for (const json& o : scene["objects"])
        for (const json& c : o.value("components", json::array()))
            if (c["type"] == "PointSpawnerManual") return static_cast<int>(c["fields"]["points"].size());
    return -1;
}

class LevelOne : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        std::ofstream(dir / "start.jsonl") << R"({"t":0.5,"call":"UIManager.IsPlayingTrue"})"
                                           << "\n";
    }
};

TEST_F(LevelOne, StartControlThenPointsOneAfterAnotherThenTheEnd) {
    ASSERT_EQ(run("--scene 'Level 1' --input start.jsonl --until-level-end --trace t.jsonl --dump d.json"), 0)
        << std::ifstream(dir / "err.txt").rdbuf();
    const int n = ordinaryPoints(readJson(fs::path(CONVOY_SOURCE_DIR) / "assets/scenes/Level 1.json"));
    ASSERT_GE(n, 3);

    double call = -1;
    std::vector<std::pair<std::string, double>> openings;
    std::vector<json> ends;
    for (const json& line : readLines(dir / "t.jsonl")) {
        const std::string type = line["type"];
        if (type == "input" && line.value("call", "") == "UIManager.IsPlayingTrue") call = line["t"];
        if (type == "point.open") openings.emplace_back(line["name"], line["t"].get<double>());
        if (type == "level.end") ends.push_back(line);
    }
    ASSERT_GE(call, 0.0) << "the start control was not called";
    EXPECT_NEAR(call, 0.5, kFrame);

    // Point k opens 1 + 30k seconds after the start, the last one 1 + 30N; each opening may
    // run one frame late on top of the ones before it.
    ASSERT_EQ(openings.size(), size_t(n + 1));
    for (int k = 0; k <= n; ++k) {
        SCOPED_TRACE(k);
        const double due = call + 1.0 + 30.0 * k;
        EXPECT_EQ(openings[size_t(k)].first, k < n ? "AssemblyPoint" + std::to_string(k) : "LastAssemblyPoint");
        EXPECT_GE(openings[size_t(k)].second, due - 1e-3);
        EXPECT_LE(openings[size_t(k)].second, due + (k + 1) * kFrame + 1e-3);
    }

    // The end: 10 s after the last opening, reported once, with the five scores and ranks.
    ASSERT_EQ(ends.size(), 1u);
    const double end = ends[0]["t"];
    const double due = call + 1.0 + 30.0 * n + 10.0;
    EXPECT_GE(end, due - 1e-3);
    EXPECT_LE(end, due + (n + 2) * kFrame + 1e-3) << "ended " << end - call << " s after the start control";
    ASSERT_EQ(ends[0]["scores"].size(), 5u);
    ASSERT_EQ(ends[0]["ranks"].size(), 5u);
    std::vector<int> ranks = ends[0]["ranks"].get<std::vector<int>>();
    std::sort(ranks.begin(), ranks.end());
    EXPECT_EQ(ranks, (std::vector<int>{0, 1, 2, 3, 4}));

    // The run stops on the first frame after the end; the game manager's flags say ended.
    const json dump = readJson(dir / "d.json");
    EXPECT_EQ(dump["scene"], "Level 1");
    EXPECT_LE(dump["time"].get<double>(), end + 2 * kFrame);
    const json& store = dump["store"];
    EXPECT_EQ(store["levelOneCounter"], 2);
    EXPECT_EQ(store["MarketLevel"], "Level 1");
    EXPECT_EQ(store["Car0Selected"], 1);
    EXPECT_EQ(store["CarLocks0"], 1);
    bool found = false;
    for (const json& o : dump["objects"]) {
        const json comps = o.value("components", json::object());
        if (!comps.contains("GameManager")) continue;
        found = true;
        EXPECT_EQ(comps["GameManager"]["_isEndOfLevel"], true);
        EXPECT_EQ(comps["GameManager"]["_isPlaying"], false);
    }
    EXPECT_TRUE(found);
}

TEST_F(LevelOne, NothingOpensWithoutTheStartControl) {
    ASSERT_EQ(run("--scene 'Level 1' --seconds 5 --trace t.jsonl --dump d.json"), 0)
        << std::ifstream(dir / "err.txt").rdbuf();
    for (const json& line : readLines(dir / "t.jsonl")) EXPECT_NE(line["type"], "point.open") << line.dump();
    const json dump = readJson(dir / "d.json");
    for (const json& o : dump["objects"]) {
        const json comps = o.value("components", json::object());
        if (comps.contains("PointSpawnerManual")) {
            EXPECT_EQ(comps["PointSpawnerManual"]["timer"], 0);
        }
    }
}

TEST_F(LevelOne, SecondEntryCountsThree) {
    ASSERT_EQ(run("--scene 'Level 1' --seconds 0.1 --dump d1.json"), 0);
    ASSERT_EQ(run("--scene 'Level 1' --seconds 0.1 --dump d2.json"), 0);
    EXPECT_EQ(readJson(dir / "d1.json")["store"]["levelOneCounter"], 2);
    EXPECT_EQ(readJson(dir / "d2.json")["store"]["levelOneCounter"], 3);
}

}  // namespace
