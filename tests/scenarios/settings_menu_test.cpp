// The menu's settings panel, the Test Scene's way back and the steering handle, as the
// program plays the shipped scenes headless: taps through an input script, read back from
// the trace, the dump and the saved progress.
#include <string>
#include <vector>

#include "platform/services/app_settings.h"
#include "platform/store/store.h"
#include "program_run.h"

namespace {

using namespace scenario;

class SettingsMenu : public ProgramRun {
protected:
    fs::path store() const { return data() / "progress.sqlite"; }
    // Progress a player has made, and sound switched off.
    void seedProgress() {
        fs::create_directories(data());
        auto s = convoy::Store::open(store());
        s->setInt("Tutorial", 1);
        s->setInt("CurrentLevel", 3);
        s->setInt("AvailableMoney", 500);
        convoy::settings::setSoundOn(*s, false);
    }
    std::vector<json> playMenu(const std::vector<json>& taps, double seconds) {
        writeLines(dir / "in.jsonl", taps);
        EXPECT_EQ(run("--input in.jsonl --seconds " + std::to_string(seconds) + " --trace t.jsonl"), 0) << err();
        const std::vector<json> trace = readLines(dir / "t.jsonl");
        EXPECT_TRUE(linesOfType(trace, "input.error").empty())
            << testing::PrintToString(linesOfType(trace, "input.error"));
        return trace;
    }
};

TEST_F(SettingsMenu, TapsEraseTheProgressOnlyOnYesAndTheFreshMenuOpensTheTutorial) {
    seedProgress();
    const std::vector<json> trace = playMenu({{{"t", 0.5}, {"tap", "SettingsButton"}},
                                              {{"t", 0.8}, {"tap", "SoundButton"}},
                                              {{"t", 1.0}, {"tap", "EraseButton"}},
                                              {{"t", 1.2}, {"tap", "EraseNoButton"}},
                                              {{"t", 1.4}, {"tap", "EraseButton"}},
                                              {{"t", 1.6}, {"tap", "EraseYesButton"}}},
                                             4.5);
    const std::vector<json> erases = linesOfType(trace, "store.erase");
    ASSERT_EQ(erases.size(), 1u);
    const int yes = tapFrame(trace, "EraseYesButton");
    ASSERT_GT(yes, 0);
    EXPECT_EQ(erases[0]["frame"], yes);
    // The sound tap wrote its key; nothing else of the panel touched the progress.
    const std::vector<json> sets = linesOfType(trace, "store.set");
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets[0]["key"], "SettingsSound");
    EXPECT_EQ(sets[0]["frame"], tapFrame(trace, "SoundButton"));

    const std::vector<json> loads = linesOfType(trace, "scene.load");
    ASSERT_EQ(loads.size(), 3u) << testing::PrintToString(loads);
    EXPECT_EQ(loads[0]["name"], "Menu Scene");
    EXPECT_EQ(loads[1]["name"], "Menu Scene");
    EXPECT_EQ(loads[1]["frame"], yes);
    EXPECT_EQ(loads[2]["name"], "Tutorial Level");
    EXPECT_GE(loads[2]["frame"].get<int>() - yes, 120);
    EXPECT_LE(loads[2]["frame"].get<int>() - yes, 122);

    auto s = convoy::Store::open(store());
    for (const char* key : {"AvailableMoney", "CurrentLevel", "Tutorial", "SettingsSound"})
        EXPECT_FALSE(s->has(key)) << key;
}

TEST_F(SettingsMenu, TheOpenPanelHoldsTheMenuAndClosingGivesItsWholeWait) {
    seedProgress();
    const std::vector<json> trace = playMenu({{{"t", 0.5}, {"tap", "SettingsButton"}},
                                              {{"t", 1.0}, {"tap", "EraseButton"}},
                                              {{"t", 3.0}, {"tap", "SettingsCloseButton"}}},
                                             5.5);
    EXPECT_TRUE(linesOfType(trace, "store.erase").empty());
    const int close = tapFrame(trace, "SettingsCloseButton");
    const std::vector<json> loads = linesOfType(trace, "scene.load");
    ASSERT_EQ(loads.size(), 2u) << testing::PrintToString(loads);
    EXPECT_EQ(loads[1]["name"], "Level 3");
    EXPECT_GE(loads[1]["frame"].get<int>() - close, 120);
    EXPECT_LE(loads[1]["frame"].get<int>() - close, 122);
    auto s = convoy::Store::open(store());
    EXPECT_EQ(s->getInt("AvailableMoney"), 500);
}

TEST_F(SettingsMenu, TestSceneReturnsToTheMenuByTheBackKeyOrItsControl) {
    const std::vector<json> ways[] = {{{{"t", 1.0}, {"press", "Escape"}}}, {{{"t", 1.0}, {"tap", "MenuButton"}}}};
    for (const std::vector<json>& way : ways) {
        SCOPED_TRACE(way[0].dump());
        writeLines(dir / "in.jsonl", way);
        ASSERT_EQ(run("--scene 'Test Scene' --input in.jsonl --seconds 1.5 --trace t.jsonl"), 0) << err();
        const std::vector<json> loads = linesOfType(readLines(dir / "t.jsonl"), "scene.load");
        ASSERT_EQ(loads.size(), 2u) << testing::PrintToString(loads);
        EXPECT_EQ(loads[0]["name"], "Test Scene");
        EXPECT_EQ(loads[1]["name"], "Menu Scene");
        EXPECT_EQ(loads[1]["frame"], 60);
    }
}

TEST_F(SettingsMenu, TheSteeringHandleShowsOnlyWithKeyboardSteering) {
    std::vector<std::string> scenes = {"Tutorial Level"};
    for (int n = 1; n <= 10; ++n) scenes.push_back("Level " + std::to_string(n));
    for (const std::string& scene : scenes) {
        for (bool keys : {false, true}) {
            SCOPED_TRACE(scene + (keys ? " --keys" : ""));
            ASSERT_EQ(run("--scene '" + scene + "' --seconds 0.1 --dump d.json" + (keys ? " --keys" : "")), 0) << err();
            const json handle = objectAt(readJson(dir / "d.json"), "Canvas/SteeringHandle");
            ASSERT_FALSE(handle.is_null());
            EXPECT_EQ(handle["activeInHierarchy"], keys);
        }
    }
}

}  // namespace
