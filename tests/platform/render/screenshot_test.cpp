#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include "support/node_skip.h"

namespace {

// The shell's `command -v` exits with 0 only when it finds the tool, and its output is thrown
// away. The windowed tests turn false into a skip, so a machine without the tool reports no
// failure.
bool haveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

// The process id keeps parallel test processes apart and the name keeps the tests of one process
// apart, so each caller needs a name of its own. Whatever an earlier process with the same id left
// is deleted first, or a stale picture or dump could pass for this run's result. Removing the
// folder afterwards is the caller's job; a failed ASSERT returns before that and leaves the files
// behind.
std::filesystem::path scratchDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("convoy-render-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A windowed run of "Test Scene" under a virtual display writes a PNG of a drawn frame.
TEST(RenderScreenshot, TestSceneUnderXvfbWritesAPictureThatIsNotBlank) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const auto dir = scratchDir("shot");
    const auto shot = dir / "shot.png";
    // The display and GL drivers keep a few allocations to the end (not ours): in
    // sanitizer builds the windowed run does not count them as leaks.
    const std::string cmd = std::string("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ") +
                            "xvfb-run -a -s \"-screen 0 1080x1920x24\" \"" + CONVOY_BINARY + "\" --assets \"" +
                            CONVOY_SOURCE_DIR + "/assets\" --data-dir \"" + dir.string() +
                            "\" --scene \"Test Scene\" --seconds 3 --screenshot \"" + shot.string() + "\" > \"" +
                            (dir / "out.txt").string() + "\" 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    ASSERT_TRUE(std::filesystem::exists(shot));

    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.string().c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 540);
    EXPECT_EQ(h, 960);
    std::set<uint32_t> colours;
    size_t dark = 0;
    for (int i = 0; i < w * h; ++i) {
        const unsigned char* p = px + i * 3;
        colours.insert((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]);
        if (p[0] + p[1] + p[2] < 30) ++dark;
    }
    stbi_image_free(px);
    // Lit, shadowed, fogged meshes give many shades; a blank or cleared frame gives one.
    EXPECT_GT(colours.size(), 50u);
    EXPECT_LT(dark, size_t(w) * size_t(h) / 2) << "mostly black: nothing was drawn";
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// Reads in binary, so texts can be compared byte for byte. A file that cannot be opened gives the
// same empty string as an empty one; callers therefore check for content before comparing two
// results.
std::string readFile(const std::filesystem::path& p) {
    std::FILE* f = std::fopen(p.string().c_str(), "rb");
    if (!f) return {};
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

// The showcase's button repaints the car: a scripted tap, headless, shows in the dump.
TEST(RenderShowcase, TappingThePaintButtonRepaintsTheCar) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    const auto dir = scratchDir("paint");
    {
        std::FILE* f = std::fopen((dir / "in.jsonl").string().c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The tap comes at 0.5, inside the one-second run. The file is closed, and so flushed,
        // before the game is started to read it.
        std::fputs("{\"t\":0.5,\"tap\":\"PaintButton\"}\n", f);
        std::fclose(f);
    }
    // The runs differ only in the extra arguments and the dump's name. They share a data folder,
    // so the second could see what the first saved there; with the untapped run first, the tap
    // cannot colour the plain dump.
    auto run = [&](const std::string& extra, const std::string& dump) {
        std::string cmd = "\"";
        cmd += CONVOY_BINARY;
        cmd += "\" --headless --assets \"";
        cmd += CONVOY_SOURCE_DIR;
        cmd += "/assets\" --data-dir \"" + dir.string() + "\" --scene \"Test Scene\" --seconds 1 ";
        cmd += extra;
        cmd += " --dump \"" + (dir / dump).string() + "\" > /dev/null 2>&1";
        return std::system(cmd.c_str());
    };
    ASSERT_EQ(run("", "plain.json"), 0);
    ASSERT_EQ(run("--input \"" + (dir / "in.jsonl").string() + "\"", "tapped.json"), 0);
    // Finds the object by its path, then the first colour after it, and cuts just before the
    // closing bracket: "color":[1,0,0] gives "color":[1,0,0 without the bracket. An empty result
    // means the path is not in the dump.
    auto bodyColour = [&](const std::string& dump) {
        const std::string text = readFile(dir / dump);
        const size_t at = text.find("\"path\":\"Car/Body\"");
        if (at == std::string::npos) return std::string();
        const size_t c = text.find("\"color\":", at);
        return text.substr(c, text.find(']', c) - c);
    };
    const std::string before = bodyColour("plain.json"), after = bodyColour("tapped.json");
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    EXPECT_NE(before, after);
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// What a window adds (drawing, real events, a sound device) changes nothing the game can
// see: a windowed run with fixed frames writes the very trace of a headless one.
TEST(RenderWindow, WindowedAndHeadlessRunsOfTheSameInputGiveTheSameTrace) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const auto dir = scratchDir("same-trace");
    {
        std::FILE* f = std::fopen((dir / "in.jsonl").string().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("{\"t\":0.3,\"stick\":[0.5,1]}\n{\"t\":0.8,\"tap\":\"PaintButton\"}\n{\"t\":1.2,\"stick\":[0,0]}\n",
                   f);
        std::fclose(f);
    }
    auto run = [&](const std::string& mode, const std::string& trace) {
        const std::string cmd = std::string("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ") +
                                (mode == "window" ? "xvfb-run -a -s \"-screen 0 1080x1920x24\" " : "") + "\"" +
                                CONVOY_BINARY + "\" " + (mode == "window" ? "" : "--headless ") + "--assets \"" +
                                CONVOY_SOURCE_DIR + "/assets\" --data-dir \"" + (dir / mode).string() +
                                "\" --scene \"Test Scene\" --seed 7 --frame-dt 0.016666667 --seconds 2 --input \"" +
                                (dir / "in.jsonl").string() + "\" --trace \"" + (dir / trace).string() + "\" > \"" +
                                (dir / (mode + ".out")).string() + "\" 2>&1";
        return std::system(cmd.c_str());
    };
    ASSERT_EQ(run("headless", "headless.jsonl"), 0) << readFile(dir / "headless.out");
    ASSERT_EQ(run("window", "window.jsonl"), 0) << readFile(dir / "window.out");
    const std::string headless = readFile(dir / "headless.jsonl"), windowed = readFile(dir / "window.jsonl");
    ASSERT_NE(headless.find("\"ui.click\""), std::string::npos) << "the tap should have pressed the button";
    EXPECT_EQ(headless, windowed);
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// "Test Scene" as a player sees it without a window: the showcase car laps, its trails
// draw, the sparks fly and a camera looks on.
TEST(RenderShowcase, TheShowcaseRunsHeadless) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    const auto dir = scratchDir("showcase");
    // The text serves both as the --seconds argument and as the dump's name: "0.1" writes
    // 0.1.json.
    auto run = [&](const std::string& seconds) {
        const std::string cmd = std::string("\"") + CONVOY_BINARY + "\" --headless --assets \"" + CONVOY_SOURCE_DIR +
                                "/assets\" --data-dir \"" + dir.string() + "\" --scene \"Test Scene\" --seconds " +
                                seconds + " --dump \"" + (dir / (seconds + ".json")).string() + "\" > /dev/null 2>&1";
        return std::system(cmd.c_str());
    };
    ASSERT_EQ(run("0.1"), 0);
    ASSERT_EQ(run("1"), 0);
    // Gives the text from the first `what` after `from` up to the next closing bracket, or nothing
    // if either is absent. The closing quote in "path":"Car" matters: without it, "Car/Body" would
    // match as well.
    auto after = [&](const std::string& dump, const std::string& from, const std::string& what) {
        const std::string text = readFile(dir / dump);
        const size_t at = text.find(from);
        if (at == std::string::npos) return std::string();
        const size_t c = text.find(what, at);
        return c == std::string::npos ? std::string() : text.substr(c, text.find(']', c) - c);
    };
    const std::string early = after("0.1.json", "\"path\":\"Car\"", "\"position\":");
    const std::string late = after("1.json", "\"path\":\"Car\"", "\"position\":");
    ASSERT_FALSE(early.empty());
    EXPECT_NE(early, late) << "the showcase car should lap";
    const std::string text = readFile(dir / "1.json");
    EXPECT_NE(text.find("\"TrailRenderer\""), std::string::npos);
    EXPECT_NE(text.find("\"ParticleSystem\""), std::string::npos);
    EXPECT_NE(text.find("\"Camera\""), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace
