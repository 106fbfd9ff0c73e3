// A player's session as the program runs it headless: the start scene, the first scene it
// opens two seconds in, and the analytics reports of a level, read back from the trace and
// from the data folder's analytics.jsonl.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/store/outbox.h"
#include "platform/store/store.h"
#include "support/http_collector.h"
#include "support/node_skip.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A file that does not exist yet gives an empty list rather than an error; the loop that waits for
// the first reports of a running program relies on that.
std::vector<json> readLines(const fs::path& p) {
    std::vector<json> lines;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(json::parse(line));
    return lines;
}

// Matches by prefix and keeps the trace's order: "analytics." gathers the init, progression, event
// and flush lines together, while a full type such as "level.end" picks out its own lines.
std::vector<json> ofType(const std::vector<json>& lines, std::string_view prefix) {
    std::vector<json> out;
    for (const json& l : lines)
        if (l["type"].get<std::string>().starts_with(prefix)) out.push_back(l);
    return out;
}

// The fields a report has in analytics.jsonl, taken from its trace line.
json reportOf(const json& traceLine) {
    json r;
    const std::string type = traceLine["type"];
    r["service"] = traceLine["service"];
    r["op"] = type == "analytics.init"          ? "init"
              : type == "analytics.progression" ? "progress"
              : type == "analytics.event"       ? "event"
                                                : "flush";
    for (const char* k : {"status", "name", "score"})
        if (traceLine.contains(k)) r[k] = traceLine[k];
    return r;
}

class Session : public testing::Test {
protected:
    fs::path dir;
    fs::path assets = CONVOY_SOURCE_DIR "/assets";
    void SetUp() override {
        SKIP_UNDER_NODE(convoy::test::node::kProgram);
        dir = fs::temp_directory_path() / ("convoy-session-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void store(const std::string& key, int value) {
        auto s = convoy::Store::open(dir / "data" / "progress.sqlite");
        s->setInt(key, value);
    }
    // The shipped assets with a small "Tutorial Level" of our own: the menu's choice is what
    // is checked here, not the tutorial.
    void useFixtureTutorial() {
        const fs::path a = dir / "assets";
        fs::create_directories(a / "scenes");
        for (const char* folder : {"templates", "resources", "audio", "sprites"})
            if (fs::exists(assets / folder)) fs::create_directory_symlink(assets / folder, a / folder);
        for (const char* scene : {"Menu Scene", "Level 1"})
            fs::create_symlink(assets / "scenes" / (std::string(scene) + ".json"),
                               a / "scenes" / (std::string(scene) + ".json"));
        std::ofstream(a / "scenes" / "Tutorial Level.json")
            << R"({"name":"Tutorial Level","objects":[{"name":"GameManager","components":[{"type":"GameManager","fields":{}}]}]})";
        assets = a;
    }
    std::string command(const std::string& args) const {
        return "cd '" + dir.string() + "' && ALSOFT_DRIVERS=null exec '" CONVOY_BINARY "' --headless --assets '" +
               assets.string() + "' --data-dir '" + (dir / "data").string() + "' " + args + " >>out.txt 2>>err.txt";
    }
    int run(const std::string& args) {
        const std::string cmd = "cd '" + dir.string() +
                                "' && ALSOFT_DRIVERS=null '" CONVOY_BINARY "' --headless --assets '" + assets.string() +
                                "' --data-dir '" + (dir / "data").string() + "' " + args + " >out.txt 2>err.txt";
        const int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string err() {
        std::ifstream in(dir / "err.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(Session, FreshStoreStartsAtTheMenuAndOpensTheTutorialTwoSecondsIn) {
    useFixtureTutorial();
    ASSERT_EQ(run("--seconds 4 --trace t.jsonl"), 0) << err();
    const std::vector<json> trace = readLines(dir / "t.jsonl");
    const std::vector<json> loads = ofType(trace, "scene.load");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0]["name"], "Menu Scene");
    EXPECT_EQ(loads[0]["frame"], 0);
    EXPECT_EQ(loads[1]["name"], "Tutorial Level");
    // Two seconds at 60 frames a second; the delayed call never runs early.
    EXPECT_GE(loads[1]["frame"].get<int>(), 120);
    EXPECT_LE(loads[1]["frame"].get<int>(), 122);

    // The menu's scene loader and the start-up component each start the progression service;
    // "World1" follows the start-up component's first activation by two seconds; the level's
    // game manager sends its start pair. analytics.jsonl holds the same reports in order.
    const std::vector<json> reports = ofType(trace, "analytics.");
    ASSERT_EQ(reports.size(), 6u) << testing::PrintToString(reports);
    EXPECT_EQ(reports[0]["type"], "analytics.init");
    EXPECT_EQ(reports[1]["type"], "analytics.init");
    // "World1" may come just after the new scene's start pair: both fall due in the same frames.
    auto named = [&](std::string_view name) {
        // Init and flush reports carry no name; the default "" lets them pass by without a match.
        // A null result means that no report has the name.
        for (const json& r : reports)
            if (r.value("name", "") == name) return r;
        return json();
    };
    const json world1 = named("World1");
    ASSERT_FALSE(world1.is_null());
    EXPECT_EQ(world1["status"], "start");
    // Counted in frames, the distance is exact: 2 s at 60 frames a second is 120, with no rounding
    // of times to allow for.
    EXPECT_EQ(world1["frame"].get<int>() - reports[1]["frame"].get<int>(), 120);
    const json levelStart = named("Level 1");
    // The reported name is not the scene's: with a fresh store the level is reported as "Level 1"
    // although the scene that sends it is the tutorial.
    EXPECT_EQ(levelStart["scene"], "Tutorial Level");
    EXPECT_EQ(levelStart["status"], "start");
    EXPECT_EQ(named("level_start")["scene"], "Tutorial Level");
    EXPECT_EQ(ofType(reports, "analytics.flush").size(), 1u);
    EXPECT_EQ(ofType(reports, "analytics.flush")[0]["scene"], "Tutorial Level");

    const std::vector<json> file = readLines(dir / "data" / "analytics.jsonl");
    ASSERT_EQ(file.size(), reports.size());
    // The time is compared by itself and then removed, since reportOf leaves it out. What remains
    // must match as a whole, so an extra field in the file fails too.
    for (size_t i = 0; i < file.size(); ++i) {
        json f = file[i];
        EXPECT_EQ(f["t"], reports[i]["t"]);
        f.erase("t");
        EXPECT_EQ(f, reportOf(reports[i])) << i;
    }
}

TEST_F(Session, AfterTheTutorialTheMenuOpensTheSavedLevel) {
    struct Case {
        int level;
        const char* scene;
    };
    for (Case c : {Case{1, "Level 1"}, Case{3, "Level 3"}}) {
        SCOPED_TRACE(c.scene);
        // Without this the second case would start from the progress and reports that the first
        // one left behind.
        fs::remove_all(dir / "data");
        store("Tutorial", 1);
        store("CurrentLevel", c.level);
        // 2.5 s are 150 frames, enough to pass the latest allowed load at frame 122.
        ASSERT_EQ(run("--seconds 2.5 --trace t.jsonl"), 0) << err();
        const std::vector<json> loads = ofType(readLines(dir / "t.jsonl"), "scene.load");
        ASSERT_EQ(loads.size(), 2u);
        EXPECT_EQ(loads[0]["name"], "Menu Scene");
        EXPECT_EQ(loads[1]["name"], c.scene);
        EXPECT_GE(loads[1]["frame"].get<int>(), 120);
        EXPECT_LE(loads[1]["frame"].get<int>(), 122);
    }
}

TEST_F(Session, ALevelSendsOneStartPairAndOneFinishPairWithThatFramesScore) {
    std::ofstream(dir / "start.jsonl") << R"({"t":0.5,"call":"UIManager.IsPlayingTrue"})"
                                       << "\n";
    ASSERT_EQ(run("--scene 'Level 1' --input start.jsonl --autoplay --until-level-end --grace 2 --trace t.jsonl"), 0)
        << err();
    const std::vector<json> trace = readLines(dir / "t.jsonl");
    const std::vector<json> ends = ofType(trace, "level.end");
    ASSERT_EQ(ends.size(), 1u);
    const std::vector<json> reports = ofType(trace, "analytics.");
    ASSERT_EQ(reports.size(), 6u) << testing::PrintToString(reports);
    EXPECT_EQ(reportOf(reports[0]),
              (json{{"service", "progression"}, {"op", "progress"}, {"status", "start"}, {"name", "Level 1"}}));
    EXPECT_EQ(reportOf(reports[1]), (json{{"service", "events"}, {"op", "event"}, {"name", "level_start"}}));
    EXPECT_EQ(reportOf(reports[2]), (json{{"service", "events"}, {"op", "flush"}}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reports[size_t(i)]["frame"], 1);
    // The finish: on the first game-manager frame tick that sees the end, with the player's
    // score of that tick, and nothing in the two seconds after.
    const int player = ends[0]["scores"][0];
    EXPECT_EQ(reportOf(reports[3]), (json{{"service", "progression"},
                                          {"op", "progress"},
                                          {"status", "complete"},
                                          {"name", "Level 1"},
                                          {"score", player}}));
    EXPECT_EQ(reportOf(reports[4]), (json{{"service", "events"}, {"op", "event"}, {"name", "level_finish"}}));
    EXPECT_EQ(reportOf(reports[5]), (json{{"service", "events"}, {"op", "flush"}}));
    for (int i = 3; i < 6; ++i) EXPECT_EQ(reports[size_t(i)]["frame"], ends[0]["frame"]);
    EXPECT_EQ(readLines(dir / "data" / "analytics.jsonl").size(), 6u);
}

TEST_F(Session, EveryReportReachesTheCollectorOnceThroughADownCollectorAKillAndServerErrors) {
    std::ofstream(dir / "start.jsonl") << R"({"t":0.5,"call":"UIManager.IsPlayingTrue"})"
                                       << "\n";
    testsupport::HttpCollector collector;
    const int port = collector.start();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/collect";
    collector.stop();  // down for the first run

    // First run: a level with short frames (so it lasts), killed once its start pair is out.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string cmd = command(
            "--scene 'Level 1' --input start.jsonl --autoplay --until-level-end "
            "--frame-dt 0.001 --analytics-url '" +
            url + "'");
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const fs::path file = dir / "data" / "analytics.jsonl";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (readLines(file).size() < 3 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the first run ended before it was killed: " << err();
    const size_t killedRun = readLines(file).size();
    ASSERT_GE(killedRun, 3u);
    EXPECT_EQ(convoy::Outbox::open(dir / "data" / "progress.sqlite")->count(), killedRun);

    // Second run: the collector is up but answers 503 twice first; the level is played out.
    collector.setPolicy([](int n, const auto&) { return n < 2 ? 503 : 200; });
    collector.start(port);
    ASSERT_EQ(run("--scene 'Level 1' --input start.jsonl --autoplay --until-level-end --analytics-url '" + url + "'"),
              0)
        << err();
    // A run that is short of time at exit leaves the rest to the next one; a short run of a
    // scene sends what is left.
    for (int i = 0; i < 5 && collector.unique().size() < readLines(file).size(); ++i)
        ASSERT_EQ(run("--scene 'Test Scene' --seconds 0.05 --analytics-url '" + url + "'"), 0) << err();

    const std::vector<json> lines = readLines(file);
    const std::vector<json> got = collector.unique();
    EXPECT_GT(collector.requests(), 2);
    ASSERT_EQ(got.size(), lines.size());
    for (size_t i = 0; i < got.size(); ++i) {
        json r = got[i];
        r.erase("id");
        EXPECT_EQ(r, lines[i]) << i;
    }
    // Both level starts and the one finish are among them.
    int starts = 0, finishes = 0;
    for (const json& r : got) {
        starts += r.value("name", "") == "Level 1" && r.value("status", "") == "start";
        finishes += r.value("name", "") == "Level 1" && r.value("status", "") == "complete";
    }
    EXPECT_GE(starts, 2);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(convoy::Outbox::open(dir / "data" / "progress.sqlite")->count(), 0u);
}

TEST_F(Session, AFailingCollectorGetsAFewTriesARunAndARefusingOneEmptiesTheOutboxWithALineEach) {
    testsupport::HttpCollector collector;
    std::atomic<int> answer = 500;
    collector.setPolicy([&answer](int, const auto&) { return answer.load(); });
    const int port = collector.start();
    const std::string url = "http://ann:hunter2@127.0.0.1:" + std::to_string(port) + "/collect";
    const fs::path outbox = dir / "data" / "progress.sqlite";
    const fs::path file = dir / "data" / "analytics.jsonl";
    // Short runs against a collector answering 500: a first try, the back-off's retries
    // (0.25 s, 0.5 s, 1 s, ... apart: a few in a run that takes seconds on a loaded machine)
    // and a last try at most at the exit; every report waits in the outbox.
    for (int i = 0; i < 4; ++i) {
        const int before = collector.requests();
        ASSERT_EQ(run("--scene 'Level 1' --seconds 0.1 --analytics-url '" + url + "'"), 0) << err();
        EXPECT_LE(collector.requests() - before, 6) << "run " << i;
        EXPECT_EQ(convoy::Outbox::open(outbox)->count(), readLines(file).size());
        const std::string e = err();
        EXPECT_NE(e.find("cannot deliver to http://***@127.0.0.1:" + std::to_string(port) + "/collect (HTTP 500)"),
                  std::string::npos)
            << e;
        EXPECT_EQ(e.find("hunter2"), std::string::npos) << e;
    }
    // A collector that refuses every report: each is dropped with its own line, and none is
    // kept for ever.
    answer = 400;
    ASSERT_EQ(run("--scene 'Level 1' --seconds 0.1 --analytics-url '" + url + "'"), 0) << err();
    const std::string e = err();
    int refused = 0;
    for (size_t at = e.find("refused report "); at != std::string::npos; at = e.find("refused report ", at + 1))
        ++refused;
    EXPECT_EQ(size_t(refused), readLines(file).size()) << e;
    EXPECT_EQ(e.find("hunter2"), std::string::npos) << e;
    EXPECT_EQ(convoy::Outbox::open(outbox)->count(), 0u);
}

TEST_F(Session, ALoadOfASceneThatDoesNotExistLeavesThePlayerInTheLevelWithWorkingControls) {
    std::ofstream(dir / "in.jsonl") << R"({"t":0.3,"call":"UIManager.LoadScene","arg":"Level 99"})"
                                    << "\n"
                                    << R"({"t":1.5,"tap":"StartButton"})"
                                    << "\n";
    ASSERT_EQ(run("--scene 'Level 1' --input in.jsonl --seconds 3 --trace t.jsonl --dump d.json"), 0) << err();
    // One clear line, naming the scene.
    const std::string e = err();
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
    EXPECT_NE(e.find("\"Level 99\""), std::string::npos) << e;
    const std::vector<json> trace = readLines(dir / "t.jsonl");
    const std::vector<json> loads = ofType(trace, "scene.load");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0]["name"], "Level 1");
    const std::vector<json> shown = ofType(trace, "loading.show"), hidden = ofType(trace, "loading.hide");
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(shown[0]["name"], "Level 99");
    EXPECT_EQ(hidden[0]["loaded"], false);
    EXPECT_LE(hidden[0]["frame"].get<int>() - shown[0]["frame"].get<int>(), 1);
    const json dump = json::parse(std::ifstream(dir / "d.json"));
    EXPECT_EQ(dump["scene"], "Level 1");
    EXPECT_FALSE(dump["store"].contains("CurrentLevel")) << "the level number moved on with nowhere to go";
    bool sawScreen = false, sawManager = false;
    for (const json& o : dump["objects"]) {
        if (o["name"] == "Loading(Clone)") {
            sawScreen = true;
            EXPECT_EQ(o["active"], false);  // hidden again
        }
        if (o["components"].contains("GameManager")) {
            sawManager = true;
            EXPECT_EQ(o["components"]["GameManager"]["_isPlaying"], true);  // the start control still worked
        }
    }
    EXPECT_TRUE(sawScreen);
    EXPECT_TRUE(sawManager);
}

TEST_F(Session, TheGarageSendsOnlyItsStartAndItsBackControlReturnsToTheLevel) {
    std::ofstream(dir / "in.jsonl") << R"({"t":0.5,"call":"UIManager.LoadScene","arg":"Car Select"})"
                                    << "\n"
                                    << R"({"t":3,"call":"SceneLoader.LoadSceneOnShop"})"
                                    << "\n";
    ASSERT_EQ(run("--scene 'Level 1' --input in.jsonl --seconds 5 --trace t.jsonl"), 0) << err();
    const std::vector<json> trace = readLines(dir / "t.jsonl");
    std::vector<std::string> loads;
    for (const json& l : ofType(trace, "scene.load")) loads.push_back(l["name"]);
    EXPECT_EQ(loads, (std::vector<std::string>{"Level 1", "Car Select", "Level 1"}));
    std::vector<json> garage;
    for (const json& r : ofType(trace, "analytics."))
        if (r["scene"] == "Car Select") garage.push_back(reportOf(r));
    EXPECT_EQ(garage, (std::vector<json>{
                          {{"service", "progression"}, {"op", "init"}},  // its scene loader
                          {{"service", "progression"}, {"op", "progress"}, {"status", "start"}, {"name", "Level 1"}},
                          {{"service", "events"}, {"op", "event"}, {"name", "level_start"}},
                          {{"service", "events"}, {"op", "flush"}}}));
    // Both ways went through the one loading screen, which hid itself after each.
    const std::vector<json> shown = ofType(trace, "loading.show"), hidden = ofType(trace, "loading.hide");
    ASSERT_EQ(shown.size(), 2u);
    ASSERT_EQ(hidden.size(), 2u);
    EXPECT_EQ(shown[1]["name"], "Level 1");
    EXPECT_EQ(hidden[1]["loaded"], true);
}

TEST_F(Session, TheCollectorGetsTheStartUpReportsAsTheFileHasThem) {
    testsupport::HttpCollector collector;
    collector.start();
    // The shipped tutorial is used here, as no fixture is set up. The collector is read after the
    // program has exited, so what it sends on its way out is counted too.
    ASSERT_EQ(run("--seconds 4 --trace t.jsonl --analytics-url '" + collector.url() + "'"), 0) << err();
    const std::vector<json> lines = readLines(dir / "data" / "analytics.jsonl");
    const std::vector<json> got = collector.unique();
    ASSERT_EQ(got.size(), lines.size());
    for (size_t i = 0; i < got.size(); ++i) {
        json r = got[i];
        r.erase("id");
        EXPECT_EQ(r, lines[i]) << i;
    }
    // The menu's two starts of the service, "World1", and the first level's start pair.
    std::vector<std::string> names;
    // Reports without a name are listed by their op, so a flush appears as "flush".
    for (const json& r : got) names.push_back(r.value("name", r["op"].get<std::string>()));
    // Sorted because "World1" and the new scene's start reports may come in either order. Capitals
    // sort before small letters, which is why "World1" stands ahead of "flush" in the expected
    // list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Level 1", "World1", "flush", "init", "init", "level_start"}));
    EXPECT_TRUE(collector.badRequests().empty());
}

}  // namespace
