// The replays of real play kept in this folder (recorded in a window with real pointer events
// by tools/record_replays.py): each plays back to the end it was recorded with: the level
// results, the store's keys, the trace's events by type and a hash of the whole trace.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app/replay.h"
#include "support/node_skip.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const fs::path kFolder = CONVOY_SOURCE_DIR "/tests/replays";

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> committedReplays() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(kFolder))
        if (e.path().extension() == ".replay") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The same hash tools/record_replays.py writes.
std::string fnv1a64(const std::string& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char b : bytes) h = (h ^ b) * 0x100000001b3ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

json endOf(const std::string& trace, const json& dump) {
    json events = json::object(), scores = json::array();
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const json event = json::parse(line);
        const std::string type = event["type"];
        events[type] = events.value(type, 0) + 1;
        if (type == "level.end") scores.push_back(event.value("scores", json()));
    }
    return {{"scores", scores}, {"store", dump["store"]}, {"events", events}, {"traceHash", fnv1a64(trace)}};
}

class CommittedReplays : public testing::TestWithParam<std::string> {};

TEST(CommittedReplaysFolder, HoldsReplaysEachWithItsExpectedEnd) {
    const std::vector<std::string> names = committedReplays();
    EXPECT_GE(names.size(), 2u);
    for (const std::string& name : names) EXPECT_TRUE(fs::exists(kFolder / (name + ".expect.json"))) << name;
}

TEST_P(CommittedReplays, PlayBackToTheirRecordedEnd) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    const fs::path replay = kFolder / (GetParam() + ".replay");
    std::string first;
    std::getline(std::ifstream(replay) >> std::ws, first);
    const std::string build = json::parse(first).value("build", "");
    if (build != convoy::app::buildId())
        GTEST_SKIP() << replay.filename() << " was recorded by build " << build << ", this is "
                     << convoy::app::buildId() << ": record the replays again with `make record-replays`";
    const fs::path dir = fs::temp_directory_path() /
                         ("convoy-committed-" + std::to_string(::getpid()) + "-" + GetParam());
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string cmd = "TMPDIR='" + dir.string() + "' '" CONVOY_BINARY "' --replay '" + replay.string() +
                            "' --trace '" + (dir / "trace").string() + "' --dump '" + (dir / "dump").string() +
                            "' >/dev/null 2>'" + (dir / "err").string() + "'";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << readFile(dir / "err");
    const json actual = endOf(readFile(dir / "trace"), json::parse(readFile(dir / "dump")));
    const json expected = json::parse(readFile(kFolder / (GetParam() + ".expect.json")));
    EXPECT_EQ(actual["scores"], expected["scores"]);
    EXPECT_EQ(actual["store"], expected["store"]);
    EXPECT_EQ(actual["events"], expected["events"]);
    EXPECT_EQ(actual["traceHash"], expected["traceHash"]);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(Folder, CommittedReplays, testing::ValuesIn(committedReplays()),
                         [](const testing::TestParamInfo<std::string>& i) {
                             std::string n = i.param;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace
