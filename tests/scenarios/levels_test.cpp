// Every level played headless by the bot to its end, and the whole chain of scenes walked by
// input script from the menu through the tutorial and the ten levels back to "Level 1".
#include <algorithm>
#include <string>
#include <vector>

#include "platform/store/store.h"
#include "program_run.h"

namespace {

using namespace scenario;

constexpr double kFrame = 1.0 / 60.0;

struct Timing {
    int points = 0;
    double firstDelay = 0, spawnDelay = 0, life = 0;
};

// The sequencer's timing, from the scene file itself.
Timing timingOf(const std::string& scene) {
    const json file = readJson(fs::path(CONVOY_SOURCE_DIR) / "assets/scenes" / (scene + ".json"));
    for (const json& o : file["objects"])
        for (const json& c : o.value("components", json::array()))
            if (c["type"] == "PointSpawnerManual") {
                const json& f = c["fields"];
                return {static_cast<int>(f["points"].size()), f.value("firstSpawnDelay", 1.0),
                        f.value("spawnDelay", 30.0), f.value("lifeTime", 10.0)};
            }
    return {};
}

class EveryLevel : public ProgramRun, public testing::WithParamInterface<int> {};

TEST_P(EveryLevel, BotPlaysToThePlannedEndAndRivalsScore) {
    const std::string scene = "Level " + std::to_string(GetParam());
    ASSERT_EQ(run("--scene '" + scene + "' --autoplay --seed 2 --until-level-end --trace t.jsonl"), 0) << err();
    const Timing timing = timingOf(scene);
    ASSERT_GT(timing.points, 0);

    double firstOpening = -1;
    int openings = 0;
    std::vector<json> ends;
    for (const json& line : readLines(dir / "t.jsonl")) {
        const std::string type = line["type"];
        if (type == "point.open" && openings++ == 0) firstOpening = line["t"];
        if (type == "level.end") ends.push_back(line);
    }
    ASSERT_GE(firstOpening, timing.firstDelay) << "the bot did not start the level";
    EXPECT_EQ(openings, timing.points + 1);
    ASSERT_EQ(ends.size(), 1u);

    // From the first opening: the others spawnDelay apart, the end lifeTime after the last;
    // each opening may run a frame late on top of the ones before it.
    const double due = firstOpening + timing.spawnDelay * timing.points + timing.life;
    const double end = ends[0]["t"];
    EXPECT_GE(end, due - 1e-3);
    EXPECT_LE(end, due + (timing.points + 3) * kFrame) << "ended " << end - firstOpening << " s after the first point";

    const std::vector<int> scores = ends[0]["scores"].get<std::vector<int>>();
    ASSERT_EQ(scores.size(), 5u);
    EXPECT_GT(scores[0], 0) << "the player did not score";
    EXPECT_GE(std::count_if(scores.begin() + 1, scores.end(), [](int s) { return s > 0; }), 3) << ends[0].dump();
    // Debug builds check the trains' lists every physics tick and log any break.
    EXPECT_EQ(err().find("train of "), std::string::npos) << err();
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel, testing::Range(1, 11),
                         [](const testing::TestParamInfo<int>& info) { return "Level" + std::to_string(info.param); });

}  // namespace

namespace {

using namespace scenario;

// A fresh store from the menu: the tutorial (the bot drives, its panel is tapped through), then
// the continue control in every scene once it has loaded: Level 1 .. Level 10, then Level 1.
// The saved level stays 1 after the tutorial, counts on after each level and wraps after 10.
TEST_F(ProgramRun, TheWholeChainFromTheMenuThroughTenLevelsBackToLevelOne) {
    std::vector<json> script;
    // The tutorial ends about 73 s in.
    for (double t = 2.7; t < 76; t += 0.7) script.push_back({{"t", t}, {"tap", "TutorialButton"}});
    for (int k = 0; k <= 10; ++k) script.push_back({{"t", 78 + 3 * k}, {"call", "UIManager.CountinueButtonBehaviour"}});
    writeLines(dir / "chain.jsonl", script);
    ASSERT_EQ(run("--autoplay --input chain.jsonl --seconds 112 --trace t.jsonl --dump d.json"), 0) << err();

    std::vector<std::string> loads;
    std::vector<std::pair<std::string, int>> levelWrites;  // (scene written in, value)
    bool tutorialDone = false;
    for (const json& line : readLines(dir / "t.jsonl")) {
        if (line["type"] == "scene.load") loads.push_back(line["name"]);
        if (line["type"] == "store.set" && line["key"] == "CurrentLevel" && line["scene"] != "Menu Scene")
            levelWrites.emplace_back(line["scene"], line["value"]);
        if (line["type"] == "store.set" && line["key"] == "Tutorial" && line["value"] == 1) tutorialDone = true;
    }
    std::vector<std::string> expectedLoads = {"Menu Scene", "Tutorial Level"};
    for (int n = 1; n <= 10; ++n) expectedLoads.push_back("Level " + std::to_string(n));
    expectedLoads.push_back("Level 1");
    EXPECT_EQ(loads, expectedLoads);
    EXPECT_TRUE(tutorialDone);

    // One write in each scene, by its continue control.
    std::vector<std::pair<std::string, int>> expectedWrites = {{"Tutorial Level", 1}};
    for (int n = 1; n <= 10; ++n) expectedWrites.push_back({"Level " + std::to_string(n), n == 10 ? 1 : n + 1});
    EXPECT_EQ(levelWrites, expectedWrites);
    EXPECT_EQ(readJson(dir / "d.json")["store"]["CurrentLevel"], 1);
}

// A player who quit after level 7 starts at level 8 from the menu.
TEST_F(ProgramRun, TheMenuOpensTheSavedLevel) {
    {
        auto store = convoy::Store::open(data() / "progress.sqlite");
        store->setInt("Tutorial", 1);
        store->setInt("CurrentLevel", 8);
    }
    ASSERT_EQ(run("--seconds 4 --trace t.jsonl"), 0) << err();
    std::vector<std::string> loads;
    for (const json& line : readLines(dir / "t.jsonl"))
        if (line["type"] == "scene.load") loads.push_back(line["name"]);
    EXPECT_EQ(loads, (std::vector<std::string>{"Menu Scene", "Level 8"}));
}

}  // namespace
