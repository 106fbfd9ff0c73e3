#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "support/node_skip.h"

namespace {

bool haveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

struct Figure {
    double median = 0, p95 = 0;
};

// Each "name: median M, p95 P" line --stats printed, by name.
std::map<std::string, Figure> figuresIn(const std::string& stats) {
    std::map<std::string, Figure> out;
    size_t at = 0;
    while (at < stats.size()) {
        const size_t end = std::min(stats.find('\n', at), stats.size());
        const std::string line = stats.substr(at, end - at);
        at = end + 1;
        const size_t median = line.find(": median ");
        const size_t p95 = line.find(", p95 ");
        if (median == std::string::npos || p95 == std::string::npos) continue;
        out[line.substr(0, median)] = {std::strtod(line.c_str() + median + 9, nullptr),
                                       std::strtod(line.c_str() + p95 + 6, nullptr)};
    }
    return out;
}

// The overdraw line of a pass, whatever the driver counted: its name and figure.
std::pair<std::string, Figure> overdraw(const std::map<std::string, Figure>& figures, const std::string& pass) {
    for (const auto& [name, value] : figures)
        if (name.rfind(pass + " overdraw (", 0) == 0) return {name, value};
    return {};
}

// What a phone's GPU pays for a frame at 540x960, whatever machine measures it: at most this
// many draw calls and triangles (both passes), and each pixel shaded at most this often in the
// lit pass.
constexpr double kMaxDrawCalls = 60;
constexpr double kMaxTriangles = 120000;
constexpr double kMaxLitOverdraw = 2.0;

class FrameCounts : public ::testing::TestWithParam<const char*> {};

// "Level 1" and a level of each theme, windowed under a virtual display, the bot driving;
// frames of one length, so the same frames are drawn however busy the machine is.
TEST_P(FrameCounts, AFrameKeepsWithinItsBudgets) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string scene = GetParam();
    const auto dir = std::filesystem::temp_directory_path() /
                     ("convoy-counts-" + std::to_string(::getpid()) + "-" + scene.substr(scene.find(' ') + 1));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto out = dir / "stats.txt";
    const std::string cmd = std::string("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ") +
                            "xvfb-run -a -s \"-screen 0 1080x1920x24\" \"" + CONVOY_BINARY + "\" --assets \"" +
                            CONVOY_SOURCE_DIR + "/assets\" --data-dir \"" + (dir / "data").string() + "\" --scene \"" +
                            scene + "\" --window-size 540x960 --autoplay --seed 1 --seconds 3 --frame-dt 0.0166667" +
                            " --stats > \"" + out.string() + "\" 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(out);
    const std::string stats{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto figures = figuresIn(stats);
    for (const char* name : {"shadow draw calls", "lit draw calls", "shadow triangles", "lit triangles"})
        ASSERT_TRUE(figures.count(name)) << name << " missing from:\n" << stats;
    const auto p95 = [&](const char* name) { return figures.at(name).p95; };
    // Something was drawn.
    EXPECT_GT(p95("lit draw calls"), 0) << stats;
    EXPECT_GT(p95("lit triangles"), 0) << stats;
    EXPECT_LE(p95("shadow draw calls") + p95("lit draw calls"), kMaxDrawCalls) << stats;
    EXPECT_LE(p95("shadow triangles") + p95("lit triangles"), kMaxTriangles) << stats;
    // Mesa under Xvfb is desktop OpenGL, which counts fragments one way or the other.
    const auto [name, lit] = overdraw(figures, "lit");
    ASSERT_FALSE(name.empty()) << "no lit overdraw in:\n" << stats;
    EXPECT_GT(lit.median, 0.5) << name << ": the ground covers most of the screen";
    EXPECT_LE(lit.p95, kMaxLitOverdraw) << name << "\n" << stats;
    EXPECT_FALSE(overdraw(figures, "shadow").first.empty()) << stats;
    std::filesystem::remove_all(dir);
}

// Level 1, then park, beach, snow, farm and city.
INSTANTIATE_TEST_SUITE_P(Levels, FrameCounts,
                         ::testing::Values("Level 1", "Level 2", "Level 4", "Level 6", "Level 8", "Level 10"),
                         [](const auto& info) {
                             std::string name = info.param;
                             name.erase(name.find(' '), 1);
                             return name;
                         });

}  // namespace
