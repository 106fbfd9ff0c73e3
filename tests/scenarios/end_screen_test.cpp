// "Level 1" played by the bot to its end, then the end screen's controls by input script:
// the reward paid once into the saved money, the unlock panel and its bar over two visits,
// and the way on to the next level through the loading screen.
#include "platform/store/store.h"
#include "program_run.h"

using namespace scenario;

namespace {

// The level ends about 101.5 s in (the start control at 0.5 s); the controls come after it.
const char* const kEndScreenScript =
    R"({"t":0.5,"call":"UIManager.IsPlayingTrue"}
{"t":104,"call":"UIManager.GetLevelMoney"}
{"t":104.5,"call":"UIManager.GetLevelMoney"}
{"t":105,"call":"UIManager.NextButtonBehaviour"}
)";

class EndScreenRun : public ProgramRun {
protected:
    struct Visit {
        json dump;
        std::vector<json> trace;
        int score = -1, rank = -1;
    };
    // One visit of "Level 1": played to its end, the reward taken twice and the next
    // control pressed; `more` adds lines to the script.
    Visit visit(const std::string& name, double seconds, const std::string& more = "") {
        std::ofstream(dir / (name + ".jsonl")) << kEndScreenScript << more;
        Visit v;
        EXPECT_EQ(run("--scene 'Level 1' --autoplay --input " + name + ".jsonl --seconds " + std::to_string(seconds) +
                      " --trace " + name + ".trace --dump " + name + ".dump"),
                  0)
            << err();
        v.dump = readJson(dir / (name + ".dump"));
        v.trace = readLines(dir / (name + ".trace"));
        for (const json& l : v.trace)
            if (l["type"] == "level.end") {
                v.score = l["scores"][0];
                v.rank = l["ranks"][0];
            }
        return v;
    }
    static std::vector<int> moneyWrites(const Visit& v) {
        std::vector<int> out;
        for (const json& l : v.trace)
            if (l["type"] == "store.set" && l["key"] == "AvailableMoney") out.push_back(l["value"]);
        return out;
    }
    // The fields of `type` on the object named `name` in a dump, or null.
    static json fieldsOn(const json& dump, const std::string& name, const std::string& type) {
        for (const json& o : dump["objects"])
            if (o["name"] == name && o["components"].contains(type)) return o["components"][type];
        return nullptr;
    }
    static bool activeObject(const json& dump, const std::string& name) {
        for (const json& o : dump["objects"])
            if (o["name"] == name) return o["active"];
        return false;
    }
};

int rewardFor(int score, int rank) { return rank == 0 ? score * 10 : score; }

}  // namespace

TEST_F(EndScreenRun, TheRewardIsPaidOnceAndEachVisitFillsTheUnlockBar) {
    const Visit first = visit("first", 108);
    ASSERT_GT(first.score, 0) << "the bot should score in Level 1";
    const int reward = rewardFor(first.score, first.rank);
    EXPECT_EQ(moneyWrites(first), std::vector<int>{reward}) << "two taps, one payment";
    EXPECT_EQ(first.dump["store"]["AvailableMoney"], reward);
    EXPECT_EQ(fieldsOn(first.dump, "UIManager", "UIManager")["levelMoney"], reward);
    // The panel shows car 1's bar half full and the continue control.
    EXPECT_TRUE(activeObject(first.dump, "CarProgressPanel"));
    EXPECT_EQ(first.dump["store"]["FillCount"], 1);
    EXPECT_FALSE(first.dump["store"].contains("CarLocks1"));
    EXPECT_EQ(fieldsOn(first.dump, "Percent", "Text")["text"], "% 50");
    EXPECT_EQ(fieldsOn(first.dump, "CarProgressPanel", "CarProgress")["isFillingDone"], true);
    EXPECT_TRUE(activeObject(first.dump, "ContinueButton"));
    EXPECT_FALSE(activeObject(first.dump, "OpenFx"));
    EXPECT_EQ(first.dump["scene"], "Level 1");  // nothing leaves before continue

    // The second visit opens car 1.
    const Visit second = visit("second", 108);
    const int again = rewardFor(second.score, second.rank);
    EXPECT_EQ(moneyWrites(second), std::vector<int>{reward + again});
    EXPECT_EQ(second.dump["store"]["CarLocks1"], 1);
    EXPECT_EQ(second.dump["store"]["FillCount"], 0);
    EXPECT_EQ(fieldsOn(second.dump, "Percent", "Text")["text"], "% 100");
    EXPECT_TRUE(activeObject(second.dump, "OpenFx"));
}

TEST_F(EndScreenRun, TheWayOnGoesThroughTheLoadingScreen) {
    struct Case {
        const char* name;
        const char* tap;  // the control pressed at 108 s (and again at 108.3 s when `twice`)
        bool twice;
        const char* before;  // a hook line at 107 s, or null
        const char* scene;   // where it leads
        int level, after;    // the saved level number before and after
    };
    // Level 1's game manager bounds the level number at 10.
    const Case cases[] = {
        {"continue advances", "ContinueButton", false, nullptr, "Level 2", 3, 4},
        {"continue wraps at the bound", "ContinueButton", false, nullptr, "Level 2", 10, 1},
        {"a second tap while loading changes nothing", "ContinueButton", true, nullptr, "Level 2", 3, 4},
        {"the garage keeps the level", "GarageButton", false, nullptr, "Car Select", 3, 3},
        // The failed load leaves the level number alone; the way on then moves it once.
        {"a scene that is not there leaves the controls working", "ContinueButton", false,
         R"({"t":107,"call":"UIManager.LoadScene","arg":"Level 99"})", "Level 2", 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        convoy::Store::open(data() / "progress.sqlite")->setInt("CurrentLevel", c.level);
        std::string taps = c.before ? std::string(c.before) + "\n" : std::string();
        taps += std::string(R"({"t":108,"tap":")") + c.tap + "\"}\n";
        if (c.twice) taps += std::string(R"({"t":108.3,"tap":")") + c.tap + "\"}\n";
        const Visit v = visit("on", 111, taps);
        EXPECT_EQ(v.dump["store"]["CurrentLevel"], c.after);
        std::vector<std::string> loads;
        for (const json& l : v.trace)
            if (l["type"] == "scene.load") loads.push_back(l["name"]);
        EXPECT_EQ(loads, (std::vector<std::string>{"Level 1", c.scene}));
        EXPECT_EQ(v.dump["scene"], c.scene);
        // The loading screen came along and has hidden itself over the new scene.
        bool loading = false;
        for (const json& o : v.dump["objects"])
            if (o["components"].contains("Loading")) loading = !o["active"].get<bool>();
        EXPECT_TRUE(loading) << "no hidden loading screen in the dump";
        TearDown();
    }
}

TEST_F(EndScreenRun, PauseFreezesTheScaledClockUntilResume) {
    struct Case {
        const char* name;
        const char* scene;
        const char* script;
        double time;  // scaled seconds at exit (after 6 s of run time); < 0: not checked
        bool panel;
    };
    const Case cases[] = {
        {"the pause hooks", "Level 1",
         R"({"t":2,"call":"UIManager.PauseGame"}
{"t":4,"call":"UIManager.ResumeGame"})",
         4.0, false},
        {"the pause button, then resume", "Level 1",
         R"({"t":2,"tap":"PauseButton"}
{"t":4,"tap":"ResumeButton"})",
         4.0, false},
        {"the pause button alone", "Level 1", R"({"t":2,"tap":"PauseButton"})", 2.0, true},
        {"escape held, then resume", "Level 1",
         R"({"t":2,"press":"Escape"}
{"t":2.5,"release":"Escape"}
{"t":4,"tap":"ResumeButton"})",
         4.0, false},
        {"escape held, not resumed", "Level 1",
         R"({"t":2,"press":"Escape"}
{"t":2.5,"release":"Escape"})",
         2.0, true},
        {"escape in the tutorial does nothing", "Tutorial Level",
         R"({"t":0.5,"press":"Escape"}
{"t":1,"release":"Escape"})",
         -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "pause.jsonl") << R"({"t":0.5,"call":"UIManager.IsPlayingTrue"})"
                                           << "\n"
                                           << c.script << "\n";
        ASSERT_EQ(run(std::string("--scene '") + c.scene + "' --input pause.jsonl --seconds 6 --dump pause.dump"), 0)
            << err();
        const json dump = readJson(dir / "pause.dump");
        if (c.time >= 0) EXPECT_NEAR(dump["time"].get<double>(), c.time, 0.05);
        EXPECT_EQ(activeObject(dump, "PausePanel"), c.panel);
        EXPECT_EQ(activeObject(dump, "PauseButton"), !c.panel);
    }
}

TEST_F(EndScreenRun, TheBackKeyDuringTheLoadingFadeNeitherPausesNorStopsTheWayOn) {
    // The way on at 1 s: the screen fades in until 1.8 s, Level 2 opens under it, and it fades
    // out by 2.2 s. The pause panel's resume control must work in the level that opens.
    struct Case {
        const char* name;
        const char* script;
        double time;  // Level 2's scaled seconds at exit (6 s of run time)
        bool panel;
    };
    const Case cases[] = {
        {"pressed during the fade", R"({"t":1.3,"press":"Escape"}
{"t":1.5,"release":"Escape"})",
         4.2, false},
        {"pressed during the fade, then pause and resume in the next level", R"({"t":1.3,"press":"Escape"}
{"t":1.5,"release":"Escape"}
{"t":3,"press":"Escape"}
{"t":3.2,"release":"Escape"}
{"t":4,"tap":"ResumeButton"})",
         3.2, false},
        {"held from the fade into the next level, then resume", R"({"t":1.3,"press":"Escape"}
{"t":2.6,"release":"Escape"}
{"t":3.5,"tap":"ResumeButton"})",
         2.9, false},
        {"held from the fade into the next level", R"({"t":1.3,"press":"Escape"}
{"t":2.6,"release":"Escape"})",
         0.4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "fade.jsonl") << R"({"t":0.5,"call":"UIManager.IsPlayingTrue"}
{"t":1,"call":"UIManager.CountinueButtonBehaviour"}
)" << c.script << "\n";
        ASSERT_EQ(run("--scene 'Level 1' --input fade.jsonl --seconds 6 --dump fade.dump"), 0) << err();
        const json dump = readJson(dir / "fade.dump");
        EXPECT_EQ(dump["scene"], "Level 2");
        EXPECT_NEAR(dump["time"].get<double>(), c.time, 0.05);
        EXPECT_EQ(activeObject(dump, "PausePanel"), c.panel);
    }
}
