// "Tutorial Level" played headless by the bot, its panel's button tapped whenever it is up:
// the three stops in order with the clock frozen through each, no point before the
// passengers step, and the tutorial stored as done once the level has ended.
#include "scenarios/program_run.h"

namespace {

using namespace scenario;

class TutorialRun : public ProgramRun {
protected:
    // Taps on the panel's button every 0.7 s of run time; a tap while it is hidden misses.
    void writeTaps(double seconds) {
        std::vector<json> taps;
        for (double t = 0.7; t < seconds; t += 0.7) taps.push_back({{"t", t}, {"tap", "TutorialButton"}});
        writeLines(dir / "taps.jsonl", taps);
    }
};

TEST_F(TutorialRun, ThreeStopsInOrderThenDoneAtTheEnd) {
    writeTaps(80);
    ASSERT_EQ(run("--scene 'Tutorial Level' --autoplay --input taps.jsonl --until-level-end --trace t.jsonl "
                  "--dump d.json"),
              0)
        << err();

    std::vector<json> stops, steps, opens, ends;
    for (const json& line : readLines(dir / "t.jsonl")) {
        const std::string type = line["type"];
        if (type == "tutorial.stop") stops.push_back(line);
        if (type == "tutorial.step") steps.push_back(line);
        if (type == "point.open") opens.push_back(line);
        if (type == "level.end") ends.push_back(line);
    }
    ASSERT_GE(stops.size(), 3u);
    ASSERT_EQ(steps.size(), 3u);
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_FALSE(opens.empty());

    // Stop 1 at the start, then the groups (each once, all before the second tap), then the point.
    EXPECT_EQ(stops.front()["step"], 1);
    EXPECT_EQ(stops.front()["frame"], 1);
    const json& third = stops.back();
    EXPECT_EQ(third["step"], 3);
    EXPECT_EQ(third["camera"], "ShowAssembly");
    std::vector<std::string> groups;
    for (size_t i = 1; i + 1 < stops.size(); ++i) {
        EXPECT_EQ(stops[i]["step"], 2);
        EXPECT_LT(stops[i]["frame"].get<int>(), steps[1]["frame"].get<int>());
        groups.push_back(stops[i]["camera"]);
    }
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups.front(), "ShowPassengers");  // the group straight ahead of the start line
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(std::adjacent_find(groups.begin(), groups.end()), groups.end()) << "a group stopped play twice";

    // The taps end the stops in order; the scaled clock does not move from a stop to its tap.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(steps[size_t(k)]["done"], k + 1);
    EXPECT_EQ(steps[0]["t"], stops.front()["t"]);
    EXPECT_EQ(steps[1]["t"], stops[stops.size() - 2]["t"]);
    EXPECT_EQ(steps[2]["t"], third["t"]);
    EXPECT_EQ(steps[2]["assemblyShown"], true);
    EXPECT_GT(steps[2]["frame"].get<int>(), third["frame"].get<int>());

    // No point before the passengers step; the first opening is the third stop's frame.
    EXPECT_GT(opens.front()["frame"].get<int>(), steps[1]["frame"].get<int>());
    EXPECT_EQ(opens.front()["frame"], third["frame"]);
    EXPECT_GT(ends[0]["frame"].get<int>(), steps[2]["frame"].get<int>());

    const json dump = readJson(dir / "d.json");
    EXPECT_EQ(dump["store"]["Tutorial"], 1);
    const json tut = componentIn(dump, "Tutorial");
    ASSERT_FALSE(tut.is_null());
    EXPECT_EQ(tut["isTutorialCompated"], true);
    EXPECT_EQ(tut["isAssemblyShow"], true);
}

TEST_F(TutorialRun, QuittingBeforeTheEndLeavesTheTutorialUndone) {
    writeTaps(10);
    ASSERT_EQ(run("--scene 'Tutorial Level' --autoplay --input taps.jsonl --seconds 10 --trace t.jsonl --dump d.json"),
              0)
        << err();
    const json dump = readJson(dir / "d.json");
    EXPECT_FALSE(dump["store"].contains("Tutorial"));
    EXPECT_EQ(componentIn(dump, "Tutorial")["isTutorialCompated"], true);  // all steps seen, no end yet
}

// The tutorial is there to be won: the bot, standing in for a new player, finishes first on
// seeds the league shows it winning, each on a fresh store.
class TutorialWin : public TutorialRun, public ::testing::WithParamInterface<int> {};

TEST_P(TutorialWin, TheBotFinishesFirst) {
    writeTaps(100);
    ASSERT_EQ(run("--scene 'Tutorial Level' --autoplay --seed " + std::to_string(GetParam()) +
                  " --input taps.jsonl --until-level-end --trace t.jsonl"),
              0)
        << err();
    std::vector<json> ends;
    for (const json& line : readLines(dir / "t.jsonl"))
        if (line["type"] == "level.end") ends.push_back(line);
    ASSERT_EQ(ends.size(), 1u);
    const std::vector<int> scores = ends[0]["scores"], ranks = ends[0]["ranks"];
    ASSERT_EQ(scores.size(), 5u);
    EXPECT_EQ(ranks[0], 0) << ends[0].dump();
    for (size_t rival = 1; rival < scores.size(); ++rival) EXPECT_GT(scores[0], scores[rival]) << ends[0].dump();
}

INSTANTIATE_TEST_SUITE_P(Seeds, TutorialWin, ::testing::Values(1, 2, 3));

}  // namespace

namespace {

using namespace scenario;

class FirstSession : public ProgramRun {};

// A fresh store's first session: the menu opens the tutorial, the bot plays it with every
// panel tapped, and the end screen's next control, then the unlock panel's continue control,
// lead to "Level 1" through the loading screen. The saved level stays 1 on the way.
TEST_F(FirstSession, FreshStoreGoesFromTheMenuThroughTheTutorialToLevelOne) {
    std::vector<json> taps;
    for (double t = 2.7; t < 80; t += 0.7) taps.push_back({{"t", t}, {"tap", "TutorialButton"}});
    for (double t = 30; t < 90; t += 1.0) {
        taps.push_back({{"t", t}, {"tap", "NextButton"}});
        taps.push_back({{"t", t + 0.5}, {"tap", "ContinueButton"}});
    }
    std::sort(taps.begin(), taps.end(), [](const json& a, const json& b) { return a["t"] < b["t"]; });
    writeLines(dir / "session.jsonl", taps);
    ASSERT_EQ(run("--autoplay --input session.jsonl --seconds 95 --trace t.jsonl --dump d.json"), 0) << err();

    std::vector<std::string> loads;
    bool endedTutorial = false;
    for (const json& line : readLines(dir / "t.jsonl")) {
        if (line["type"] == "scene.load") loads.push_back(line["name"]);
        if (line["type"] == "level.end" && line["scene"] == "Tutorial Level") endedTutorial = true;
    }
    EXPECT_TRUE(endedTutorial);
    EXPECT_EQ(loads, (std::vector<std::string>{"Menu Scene", "Tutorial Level", "Level 1"}));
    const json dump = readJson(dir / "d.json");
    EXPECT_EQ(dump["scene"], "Level 1");
    EXPECT_EQ(dump["store"]["Tutorial"], 1);
    EXPECT_EQ(dump["store"]["CurrentLevel"], 1);
    EXPECT_EQ(dump["store"]["FillCount"], 1);  // the tutorial's end filled one step of car 1
}

// The back key pauses a level, but not the tutorial: the same run with and without it held.
TEST_F(FirstSession, EscapeDoesNothingInTheTutorial) {
    auto play = [&](bool escape, const std::string& name) {
        std::vector<json> in = {{{"t", 0.7}, {"tap", "TutorialButton"}}};
        if (escape) {
            in.push_back({{"t", 1.0}, {"press", "Escape"}});
            in.push_back({{"t", 2.0}, {"release", "Escape"}});
        }
        writeLines(dir / (name + ".jsonl"), in);
        EXPECT_EQ(
            run("--scene 'Tutorial Level' --keys --input " + name + ".jsonl --seconds 2.2 --dump " + name + ".json"), 0)
            << err();
        return readJson(dir / (name + ".json"));
    };
    const json held = play(true, "held");
    const json plain = play(false, "plain");
    EXPECT_EQ(held["time"], plain["time"]);
    EXPECT_GT(held["time"].get<double>(), 1.0);  // the clock ran while the key was down
    bool found = false;
    for (const json& o : held["objects"])
        if (o["name"] == "PausePanel") {
            found = true;
            EXPECT_EQ(o["active"], false);
        }
    EXPECT_TRUE(found);
}

}  // namespace
