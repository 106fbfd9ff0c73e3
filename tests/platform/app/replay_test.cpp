// Replays through the real program: recorded runs play back to the same trace, from their own
// saved progress and never the player's; damaged ones stop with one line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/store/store.h"
#include "support/node_skip.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> linesOf(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

size_t countOf(const std::vector<std::string>& lines, const std::string& piece) {
    size_t n = 0;
    for (const std::string& l : lines) n += l.find(piece) != std::string::npos;
    return n;
}

class Replays : public testing::Test {
protected:
    fs::path dir;
    std::string err;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("convoy-replay-test-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "player");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The program with `args`; the player's own data folder is dir/player/convoy-rush.
    int convoy(const std::string& args) {
        const std::string cmd = "XDG_DATA_HOME='" + (dir / "player").string() + "' TMPDIR='" + dir.string() + "' '" +
                                CONVOY_BINARY "' " + args + " >/dev/null 2>'" + (dir / "err").string() + "'";
        const int raw = std::system(cmd.c_str());
        err = readFile(dir / "err");
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string at(const char* name) const { return "'" + (dir / name).string() + "'"; }
    // A short Level 1 played by the bot, recorded.
    void recordLevelOne(const char* replay, const char* trace, const std::string& more = "") {
        ASSERT_EQ(convoy("--headless --scene 'Level 1' --autoplay --seconds 4 --data-dir " + at("rec") + " --record " +
                         at(replay) + " --trace " + at(trace) + " " + more),
                  0)
            << err;
    }
    // Temporary folders the replays made and left behind.
    size_t leftovers() const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir))
            n += e.path().filename().string().starts_with("convoy-replay-");
        return n;
    }
};

TEST_F(Replays, AHeadlessRunPlaysBackToTheSameTrace) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    recordLevelOne("run.replay", "recorded.trace");
    ASSERT_EQ(convoy("--replay " + at("run.replay") + " --trace " + at("replayed.trace")), 0) << err;
    const std::string recorded = readFile(dir / "recorded.trace");
    EXPECT_GT(countOf(linesOf(dir / "recorded.trace"), "\"type\":\"board\""), 0u);
    EXPECT_EQ(readFile(dir / "replayed.trace"), recorded);
    // One frame line per frame: 4 s of 1/60 s frames.
    EXPECT_EQ(countOf(linesOf(dir / "run.replay"), "{\"frame\":"), 240u);
    const json header = json::parse(linesOf(dir / "run.replay").front());
    EXPECT_EQ(header["replay"], 1);
    EXPECT_EQ(header["options"]["scene"], "Level 1");
    EXPECT_TRUE(header["options"]["autoplay"].get<bool>());
    EXPECT_FALSE(header["build"].get<std::string>().empty());
    EXPECT_EQ(leftovers(), 0u);
}

TEST_F(Replays, AReplayShownInAWindowHasTheSameTrace) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    if (std::system("command -v xvfb-run >/dev/null") != 0) GTEST_SKIP() << "needs xvfb-run";
    recordLevelOne("run.replay", "recorded.trace");
    const std::string cmd = "TMPDIR='" + dir.string() +
                            "' xvfb-run -a -s '-screen 0 1080x1920x24' '" CONVOY_BINARY "' --replay " +
                            at("run.replay") + " --window --trace " + at("shown.trace") + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(readFile(dir / "shown.trace"), readFile(dir / "recorded.trace"));
    EXPECT_EQ(leftovers(), 0u);
}

TEST_F(Replays, AScriptedRunKeepsItsScriptInTheReplay) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    writeFile(dir / "script.jsonl",
              "{\"t\":0.5,\"call\":\"UIManager.IsPlayingTrue\"}\n{\"t\":0.6,\"stick\":[0.5,1]}\n"
              "{\"t\":1,\"press\":\"D\"}\n{\"t\":1.5,\"release\":\"D\"}\n{\"t\":2,\"tap\":\"NoSuchButton\"}\n");
    ASSERT_EQ(convoy("--headless --scene 'Level 1' --seconds 3 --data-dir " + at("rec") + " --input " +
                     at("script.jsonl") + " --record " + at("run.replay") + " --trace " + at("recorded.trace")),
              0)
        << err;
    ASSERT_EQ(convoy("--replay " + at("run.replay") + " --trace " + at("replayed.trace")), 0) << err;
    const std::vector<std::string> trace = linesOf(dir / "recorded.trace");
    EXPECT_EQ(countOf(trace, "\"type\":\"input\""), 4u);  // the tap on nothing is an error only
    EXPECT_EQ(countOf(trace, "\"type\":\"input.error\""), 1u);
    EXPECT_EQ(readFile(dir / "replayed.trace"), readFile(dir / "recorded.trace"));
    EXPECT_EQ(countOf(linesOf(dir / "run.replay"), "\"scripted\":true"), 5u);
}

TEST_F(Replays, AReplayRecordedAgainPlaysTheSame) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    writeFile(dir / "script.jsonl", "{\"t\":1,\"tap\":\"NoSuchButton\"}\n{\"t\":2,\"press\":\"A\"}\n");
    recordLevelOne("first.replay", "recorded.trace", "--input " + at("script.jsonl"));
    ASSERT_EQ(convoy("--replay " + at("first.replay") + " --record " + at("second.replay")), 0) << err;
    ASSERT_EQ(convoy("--replay " + at("second.replay") + " --trace " + at("replayed.trace")), 0) << err;
    EXPECT_EQ(readFile(dir / "replayed.trace"), readFile(dir / "recorded.trace"));
    EXPECT_EQ(linesOf(dir / "second.replay").size(), linesOf(dir / "first.replay").size());
    EXPECT_EQ(countOf(linesOf(dir / "second.replay"), "\"scripted\":true"), 2u);
}

TEST_F(Replays, TheSavedProgressComesFromTheReplayAndThePlayersIsLeftAlone) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    {
        auto store = convoy::Store::open(dir / "rec" / "progress.sqlite");
        store->setInt("AvailableMoney", 4321);
        store->setInt("Tutorial", 1);
        store->setInt("CurrentLevel", 3);
        store->setString("MarketLevel", "Level 3");
        store->setInt("CarLocks1", 1);
        ASSERT_TRUE(store->flush());
    }
    {
        auto player = convoy::Store::open(dir / "player" / "convoy-rush" / "progress.sqlite");
        player->setInt("AvailableMoney", 7);
        player->setString("MarketLevel", "Level 9");
        ASSERT_TRUE(player->flush());
    }
    const fs::path playerFolder = dir / "player" / "convoy-rush";
    auto listing = [&] {
        std::string s;
        for (const auto& e : fs::directory_iterator(playerFolder))
            s += e.path().filename().string() + " " + readFile(e.path()) + "\n";
        return s;
    };
    const std::string before = listing();
    ASSERT_EQ(convoy("--headless --scene 'Menu Scene' --autoplay --seconds 5 --data-dir " + at("rec") + " --record " +
                     at("run.replay") + " --trace " + at("recorded.trace")),
              0)
        << err;
    const std::vector<std::string> recorded = linesOf(dir / "recorded.trace");
    ASSERT_EQ(countOf(recorded, "\"type\":\"scene.load\",\"name\":\"Level 3\""), 1u);
    // The recording's own folder is gone: everything comes from the replay.
    fs::remove_all(dir / "rec");
    ASSERT_EQ(
        convoy("--replay " + at("run.replay") + " --trace " + at("replayed.trace") + " --dump " + at("dump.json")), 0)
        << err;
    EXPECT_EQ(readFile(dir / "replayed.trace"), readFile(dir / "recorded.trace"));
    const json dump = json::parse(readFile(dir / "dump.json"));
    EXPECT_EQ(dump["store"]["AvailableMoney"], 4321);
    EXPECT_EQ(dump["store"]["CarLocks1"], 1);
    EXPECT_EQ(listing(), before);
    EXPECT_FALSE(fs::exists(dir / "rec"));
    EXPECT_EQ(leftovers(), 0u);
}

TEST_F(Replays, AKilledRecordingPlaysBackToItsLastWholeFrame) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string data = (dir / "rec").string(), replay = (dir / "run.replay").string();
        ::execl(CONVOY_BINARY, CONVOY_BINARY, "--headless", "--scene", "Level 1", "--autoplay", "--seconds", "600",
                "--data-dir", data.c_str(), "--record", replay.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Until a few hundred frames are down, then without warning.
    for (int i = 0; i < 3000 && countOf(linesOf(dir / "run.replay"), "{\"frame\":") < 300; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const size_t frames = countOf(linesOf(dir / "run.replay"), "{\"frame\":");
    ASSERT_GE(frames, 300u);
    ASSERT_EQ(convoy("--replay " + at("run.replay") + " --dump " + at("dump.json")), 0) << err;
    EXPECT_EQ(json::parse(readFile(dir / "dump.json"))["frame"].get<size_t>(), frames);
}

struct Damage {
    const char* name;
    // The recorded file's lines to the damaged file's text.
    std::string (*apply)(std::vector<std::string> lines);
    std::string line;  // what stderr says, after "convoy: replay <file>"
};

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

std::string withHeaderField(std::vector<std::string> lines, const char* path, const json& value) {
    json h = json::parse(lines[0]);
    h[json::json_pointer(path)] = value;
    lines[0] = h.dump();
    return joined(lines);
}

const Damage kDamages[] = {
    {"TruncatedLastLine",
     [](std::vector<std::string> l) {
         std::string s = joined(l);
         return s.substr(0, s.size() - 6);
     },
     ":243: truncated line (played 239 frames)"},
    {"WrongVersion", [](std::vector<std::string> l) { return withHeaderField(l, "/replay", 2); },
     ":1: a replay of format 2; this build reads format 1"},
    {"OtherBuild", [](std::vector<std::string> l) { return withHeaderField(l, "/build", "0123456789abcdef"); },
     ":1: recorded by another build (0123456789abcdef; this one is "},
    {"EditedHeader", [](std::vector<std::string> l) { return withHeaderField(l, "/options/seed", "two"); },
     ":1: damaged header ("},
    {"NotAReplay", [](std::vector<std::string>) { return std::string("{\"t\":1,\"tap\":\"Next\"}\n"); },
     ":1: not a replay header"},
    {"EmptyFile", [](std::vector<std::string>) { return std::string(); }, ": empty file"},
    {"FrameMissing",
     [](std::vector<std::string> l) {
         l.erase(l.begin() + 100);
         return joined(l);
     },
     " where frame "},
    {"UnknownLine",
     [](std::vector<std::string> l) {
         l.insert(l.begin() + 50, "{\"t\":0.8,\"wave\":true}");
         return joined(l);
     },
     ":51: damaged line (unknown line kind) (played "},
};

class DamagedReplays : public Replays, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedReplays, StopWithOneLineAndStatusTwo) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    recordLevelOne("good.replay", "recorded.trace");
    writeFile(dir / "bad.replay", GetParam().apply(linesOf(dir / "good.replay")));
    EXPECT_EQ(convoy("--replay " + at("bad.replay") + " --trace " + at("replayed.trace")), 2);
    const std::string prefix = "convoy: replay " + (dir / "bad.replay").string();
    EXPECT_TRUE(err.starts_with(prefix)) << err;
    EXPECT_NE(err.find(GetParam().line), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(leftovers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedReplays, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

TEST_F(Replays, NothingTheRunKeepsIsWrittenOver) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    recordLevelOne("run.replay", "recorded.trace");
    const std::string before = readFile(dir / "run.replay");
    struct Case {
        std::string args, line;
    };
    const Case cases[] = {
        {"--headless --seconds 1 --data-dir " + at("rec") + " --record " + at("rec/progress.sqlite"),
         "cannot write the replay " + (dir / "rec/progress.sqlite").string() + ": it is the saved progress"},
        {"--headless --seconds 1 --data-dir " + at("rec") + " --record " + at("t") + " --trace " + at("t"),
         "cannot write the replay " + (dir / "t").string() + ": it is also the trace file"},
        {"--replay " + at("run.replay") + " --record " + at("run.replay"),
         "cannot write the replay " + (dir / "run.replay").string() + ": it is the replay being played"},
        {"--replay " + at("run.replay") + " --trace " + at("run.replay"),
         "cannot write the trace file " + (dir / "run.replay").string() + ": it is the replay being played"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convoy(c.args), 2) << c.args;
        EXPECT_EQ(err, "convoy: " + c.line + "\n");
    }
    EXPECT_EQ(readFile(dir / "run.replay"), before);
    EXPECT_EQ(leftovers(), 0u);
}

TEST_F(Replays, AReplayThatGoesAnotherWayStops) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    recordLevelOne("good.replay", "recorded.trace");
    std::vector<std::string> lines = linesOf(dir / "good.replay");
    lines.insert(lines.begin() + 120, "{\"t\":1,\"loaded\":\"Level 2\"}");
    writeFile(dir / "bad.replay", joined(lines));
    EXPECT_EQ(convoy("--replay " + at("bad.replay")), 2);
    EXPECT_NE(err.find("the replay went another way at frame "), std::string::npos) << err;
    EXPECT_NE(err.find("\"Level 2\""), std::string::npos) << err;
}

// A window under Xvfb steered by real pointer events, recorded; its replay's trace is the
// window's, event for event.
TEST_F(Replays, AWindowedSessionWithRealPointerEventsReplaysExactly) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    if (std::system("command -v xvfb-run >/dev/null && command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "needs xvfb-run and xdotool";
    fs::create_directories(dir / "rec");
    const std::string play = "xvfb-run -a -s '-screen 0 1080x1920x24' '" CONVOY_SOURCE_DIR
                             "/tests/replays/play_in_window.sh' level '" CONVOY_BINARY "' " +
                             at("rec") + " " + at("run.replay") + " " + at("window.trace") + " 8 >/dev/null 2>&1";
    ASSERT_EQ(std::system(play.c_str()), 0) << readFile(dir / "rec.stderr");
    const std::vector<std::string> replay = linesOf(dir / "run.replay");
    const std::vector<std::string> window = linesOf(dir / "window.trace");
    // The pointer drove it: the start button, the pause panel, the joystick.
    EXPECT_GT(countOf(replay, "\"down\":true"), 20u);
    EXPECT_GE(countOf(window, "\"type\":\"ui.click\""), 2u);
    EXPECT_GT(countOf(window, "\"type\":\"board\""), 0u);
    ASSERT_EQ(convoy("--replay " + at("run.replay") + " --trace " + at("replayed.trace")), 0) << err;
    EXPECT_EQ(linesOf(dir / "replayed.trace"), window);
}

TEST_F(Replays, AWindowedSessionKeepsItsOwnReplayUnlessToldNot) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    if (std::system("command -v xvfb-run >/dev/null") != 0) GTEST_SKIP() << "needs xvfb-run";
    auto session = [&](const std::string& more) {
        const std::string cmd = "xvfb-run -a -s '-screen 0 1080x1920x24' '" CONVOY_BINARY
                                "' --scene 'Level 1' --seconds 1 --data-dir " +
                                at("rec") + more + " >/dev/null 2>&1";
        return std::system(cmd.c_str());
    };
    ASSERT_EQ(session(""), 0);
    ASSERT_EQ(session(""), 0);
    ASSERT_EQ(session(" --no-record"), 0);
    std::vector<std::string> kept;
    for (const auto& e : fs::directory_iterator(dir / "rec" / "replays")) kept.push_back(e.path().filename().string());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"session-1.replay", "session-2.replay"}));
    ASSERT_EQ(convoy("--replay " + at("rec/replays/session-2.replay") + " --dump " + at("dump.json")), 0) << err;
    EXPECT_EQ(json::parse(readFile(dir / "dump.json"))["scene"], "Level 1");
}

}  // namespace
