// "Level 1" played headless by the bot against the four rivals, seeded: every rival boards
// and delivers, trains are rammed, nobody's train breaks its lists (the debug builds check
// them every tick and log any fault) and no rival sits stuck on one spot while the level is
// played. Positions come from the cars' once-a-second attitude samples in the trace.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>
#include "support/node_skip.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The order carries meaning: name r here is checked against scores[r + 1] of the level-end line,
// because slot 0 there is the player's.
const char* const kRivals[] = {"William", "Ashley", "Joshua", "Madison"};

class RivalsPlay : public testing::TestWithParam<int> {
protected:
    fs::path dir;
    void SetUp() override {
        SKIP_UNDER_NODE(convoy::test::node::kProgram);
        dir = fs::temp_directory_path() /
              ("convoy-rivals-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam()));
        // Process ids come round again, so leftovers under the same name are cleared first; an old
        // t.jsonl must not be read as this run's.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The command runs from inside dir, so bare names such as t.jsonl in args land there.
    // std::system gives a wait status, not an exit code, so it is unpacked below; -1 means the
    // shell did not exit normally.
    int run(const std::string& args) {
        const std::string cmd = "cd '" + dir.string() + "' && ALSOFT_DRIVERS=null '" CONVOY_BINARY
                                "' --headless --assets '" CONVOY_SOURCE_DIR "/assets' --data-dir '" +
                                (dir / "data").string() + "' " + args + " >out.txt 2>err.txt";
        const int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string file(const char* name) {
        std::ifstream in(dir / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// position[1] is left out, so a car that moves along that axis alone still counts as standing on
// its spot.
struct Sample {
    double t;
    double x, z;
};

TEST_P(RivalsPlay, EveryRivalBoardsAndDeliversTrainsAreRammedAndNobodyStaysStuck) {
    const int seed = GetParam();
    ASSERT_EQ(run("--scene 'Level 1' --autoplay --seed " + std::to_string(seed) +
                  " --until-level-end --trace t.jsonl --dump d.json"),
              0)
        << file("err.txt");
    EXPECT_EQ(file("err.txt").find("train of"), std::string::npos) << file("err.txt");

    // operator[] starts a new name at 0, so a rival that never boarded fails its check below with
    // a plain count instead of an exception.
    std::map<std::string, int> boards, delivers, rams;
    std::map<std::string, std::vector<Sample>> where;
    // Attitude lines name the scene object, the other lines name the driver. The keys serve as the
    // filter that keeps the player's own samples out of `where`.
    std::map<std::string, std::string> rivalOf = {
        {"EnemyOne", "William"}, {"EnemyTwo", "Ashley"}, {"EnemyThree", "Joshua"}, {"EnemyFour", "Madison"}};
    double start = -1, end = -1;
    std::vector<int> scores;
    std::ifstream in(dir / "t.jsonl");
    for (std::string text; std::getline(in, text);) {
        if (text.empty()) continue;
        const json e = json::parse(text);
        const std::string type = e["type"];
        if (type == "board") ++boards[e["car"]];
        if (type == "deliver") ++delivers[e["car"]];
        if (type == "ram") {
            ++rams[e["car"]];
            EXPECT_NE(e["car"], e["victim"]);
            EXPECT_GE(e["cut"].get<int>(), 0);
            EXPECT_GE(e["taken"].get<int>(), 0);
            EXPECT_LE(e["taken"].get<int>(), 4);
        }
        if (type == "point.open" && start < 0) start = e["t"];
        if (type == "level.end") {
            end = e["t"];
            scores = e["scores"].get<std::vector<int>>();
        }
        if (type == "wheels.attitude" && rivalOf.count(e["object"]))
            where[e["object"]].push_back({e["t"], e["position"][0], e["position"][2]});
    }
    ASSERT_GT(start, 0.0);
    ASSERT_GT(end, start);
    ASSERT_EQ(scores.size(), 5u);

    int allRams = 0;
    for (const auto& [car, n] : rams) allRams += n;
    EXPECT_GE(allRams, 1) << "nobody rammed anybody";
    // r = 0 compares William with scores[1], r = 3 compares Madison with scores[4]. A score must
    // equal the number of that rival's deliver lines exactly.
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(kRivals[r]);
        EXPECT_GE(boards[kRivals[r]], 1);
        EXPECT_GE(delivers[kRivals[r]], 1);
        EXPECT_EQ(scores[size_t(r + 1)], delivers[kRivals[r]]);
    }

    // Within 1 unit of where it was for more than 10 s, while the level is played, is stuck.
    ASSERT_EQ(where.size(), 4u);
    for (const auto& [car, samples] : where) {
        SCOPED_TRACE(car);
        EXPECT_GT(samples.size(), 50u);
        // The stretch from sample i grows while the next sample lies within 1 unit of sample i,
        // not of its predecessor, so a slow creep adds up and ends it. A stretch from 20 s to 30 s
        // passes, one from 20 s to 31 s fails.
        for (size_t i = 0; i < samples.size(); ++i) {
            if (samples[i].t < start || samples[i].t > end) continue;
            size_t j = i;
            while (j + 1 < samples.size() &&
                   std::hypot(samples[j + 1].x - samples[i].x, samples[j + 1].z - samples[i].z) <= 1.0)
                ++j;
            EXPECT_LE(samples[j].t - samples[i].t, 10.0)
                << "stood near (" << samples[i].x << ", " << samples[i].z << ") from " << samples[i].t << " s";
            // One long stop would fail again from later samples inside it, so the first report
            // ends the search for this car.
            if (samples[j].t - samples[i].t > 10.0) break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RivalsPlay, testing::Values(1, 2, 3));

}  // namespace
