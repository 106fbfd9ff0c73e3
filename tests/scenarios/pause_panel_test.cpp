// The pause panel's ways out, as the program plays the shipped levels headless: restart
// reloads the level and menu opens the menu, each playing at full speed (the pause's time
// scale of 0 does not carry over), with the saved level number and money as they were.
#include <string>
#include <vector>

#include "platform/store/store.h"
#include "program_run.h"

namespace {

using namespace scenario;

std::vector<json> loadsIn(const std::vector<json>& trace) { return linesOfType(trace, "scene.load"); }

class PausePanel : public ProgramRun {
protected:
    // A player on their third level with money saved, in `scene`, pauses at 1 s and
    // taps `control` at 1.5 s; the run lasts `seconds`.
    std::vector<json> pauseAndTap(const std::string& scene, const std::string& control, double seconds) {
        fs::create_directories(data());
        {
            auto s = convoy::Store::open(data() / "progress.sqlite");
            s->setInt("Tutorial", 1);
            s->setInt("CurrentLevel", 3);
            s->setInt("AvailableMoney", 500);
        }
        writeLines(dir / "in.jsonl", {{{"t", 0.5}, {"tap", "StartButton"}},
                                      {{"t", 1.0}, {"tap", "PauseButton"}},
                                      {{"t", 1.5}, {"tap", control}}});
        EXPECT_EQ(run("--scene '" + scene + "' --input in.jsonl --seconds " + std::to_string(seconds) +
                      " --trace t.jsonl --dump d.json"),
                  0)
            << err();
        return readLines(dir / "t.jsonl");
    }
    void expectProgressKept() {
        auto s = convoy::Store::open(data() / "progress.sqlite");
        EXPECT_EQ(s->getInt("CurrentLevel"), 3);
        EXPECT_EQ(s->getInt("AvailableMoney"), 500);
    }
};

TEST_F(PausePanel, RestartReloadsTheLevelPlayingAtFullSpeed) {
    for (const std::string scene : {"Level 1", "Level 7"}) {
        SCOPED_TRACE(scene);
        const std::vector<json> trace = pauseAndTap(scene, "RestartButton", 3.5);
        const int tap = tapFrame(trace, "RestartButton");
        ASSERT_GT(tap, 0);
        const std::vector<json> loads = loadsIn(trace);
        ASSERT_EQ(loads.size(), 2u) << testing::PrintToString(loads);
        EXPECT_EQ(loads[1]["name"], scene);
        EXPECT_EQ(loads[1]["frame"], tap);
        // The reloaded level's clock ran for the two seconds after the tap, not frozen at 0.
        const json dump = readJson(dir / "d.json");
        EXPECT_EQ(dump["scene"], scene);
        EXPECT_NEAR(dump["time"].get<double>(), 2.0, 0.05);
        expectProgressKept();
    }
}

TEST_F(PausePanel, MenuOpensTheMenuWhichThenOpensTheSavedLevel) {
    const std::vector<json> trace = pauseAndTap("Level 1", "MenuButton", 4.5);
    const int tap = tapFrame(trace, "MenuButton");
    ASSERT_GT(tap, 0);
    const std::vector<json> loads = loadsIn(trace);
    ASSERT_EQ(loads.size(), 3u) << testing::PrintToString(loads);
    EXPECT_EQ(loads[1]["name"], "Menu Scene");
    EXPECT_EQ(loads[1]["frame"], tap);
    // The menu's two-second wait runs on the scaled clock: frozen, it would never open a level.
    EXPECT_EQ(loads[2]["name"], "Level 3");
    EXPECT_GE(loads[2]["frame"].get<int>() - tap, 120);
    EXPECT_LE(loads[2]["frame"].get<int>() - tap, 122);
    expectProgressKept();
}

TEST_F(PausePanel, TheTutorialsRestartReloadsTheTutorial) {
    fs::create_directories(data());
    writeLines(dir / "in.jsonl", {{{"t", 1.0}, {"tap", "PauseButton"}}, {{"t", 1.5}, {"tap", "RestartButton"}}});
    ASSERT_EQ(run("--scene 'Tutorial Level' --input in.jsonl --seconds 3.5 --trace t.jsonl --dump d.json"), 0) << err();
    const std::vector<json> loads = loadsIn(readLines(dir / "t.jsonl"));
    ASSERT_EQ(loads.size(), 2u) << testing::PrintToString(loads);
    EXPECT_EQ(loads[1]["name"], "Tutorial Level");
    EXPECT_EQ(readJson(dir / "d.json")["scene"], "Tutorial Level");
}

}  // namespace
