// Pictures of the start scene and of the loading screen half faded in, drawn under a virtual
// display by the program's --screenshot, checked for what a player must see: the title and
// the play control on the menu; the darkened scene and the readable progress text while
// loading (compared with the same moment of the level without a load).
#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include "support/node_skip.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> px;  // rgb, top row first
    bool load(const fs::path& file) {
        int n = 0;
        unsigned char* p = stbi_load(file.string().c_str(), &w, &h, &n, 3);
        if (!p) return false;
        px.assign(p, p + size_t(w) * size_t(h) * 3);
        stbi_image_free(p);
        return true;
    }
    // Pixels in rows [r0, r1) and columns [c0, c1) for which `f(r, g, b)` holds.
    int count(int r0, int r1, int c0, int c1, const std::function<bool(int, int, int)>& f) const {
        int n = 0;
        for (int y = r0; y < r1; ++y)
            for (int x = c0; x < c1; ++x) {
                const unsigned char* q = &px[(size_t(y) * size_t(w) + size_t(x)) * 3];
                n += f(q[0], q[1], q[2]);
            }
        return n;
    }
    double mean() const {
        double s = 0;
        for (unsigned char c : px) s += c;
        return px.empty() ? 0 : s / double(px.size());
    }
};

class ScreensShot : public testing::Test {
protected:
    fs::path dir;
    std::string prefix;
    void SetUp() override {
        SKIP_UNDER_NODE(convoy::test::node::kProgram);
        dir = fs::temp_directory_path() / ("convoy-shot-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The display and GL drivers keep a few allocations to the end (not ours).
        prefix = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ALSOFT_DRIVERS=null";
        if (!std::getenv("DISPLAY")) {
            if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no display and no xvfb-run";
            prefix += " xvfb-run -a -s '-screen 0 1080x1920x24'";
        }
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    int shoot(const std::string& args, const std::string& png, const std::string& data) {
        const std::string cmd = "cd '" + dir.string() + "' && " + prefix +
                                " '" CONVOY_BINARY "' --headless --assets '" +
                                CONVOY_SOURCE_DIR "/assets' --data-dir '" + (dir / data).string() + "' " + args +
                                " --screenshot " + png + " >>out.txt 2>>err.txt";
        const int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string err() {
        std::ifstream in(dir / "err.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ScreensShot, TheMenuShowsItsTitleAndItsPlayControl) {
    ASSERT_EQ(shoot("--seconds 1", "menu.png", "d"), 0) << err();
    Picture p;
    ASSERT_TRUE(p.load(dir / "menu.png"));
    ASSERT_EQ(p.w, 540);
    ASSERT_EQ(p.h, 960);
    // The yellow title in its band at the top (rows 75..285 at this size).
    EXPECT_GT(p.count(75, 285, 0, 540, [](int r, int g, int b) { return r > 200 && g > 150 && b < 110; }), 3000);
    // The white label of the play control, 210 pixels above the bottom.
    EXPECT_GT(p.count(735, 765, 115, 425, [](int r, int g, int b) { return std::min({r, g, b}) > 230; }), 600);
}

// Phones as wide as 360 points and as tall as 21:9: the canvas is then 940 to 970 of its
// units across, narrower than the 1080 it is laid out on, and the title must still fit.
TEST_F(ScreensShot, TheMenuTitleKeepsInsideNarrowPhones) {
    const std::pair<int, int> windows[] = {{360, 800}, {390, 844}, {411, 960}, {540, 960}, {1080, 1920}};
    for (auto [w, h] : windows) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        SCOPED_TRACE(size);
        ASSERT_EQ(shoot("--seconds 0.5 --window-size " + size, "menu" + size + ".png", "d" + size), 0) << err();
        Picture p;
        ASSERT_TRUE(p.load(dir / ("menu" + size + ".png")));
        ASSERT_EQ(p.w, w);
        ASSERT_EQ(p.h, h);
        // The title band ends 570 canvas units below the top.
        const double scale = std::sqrt(double(w) * h / (1080.0 * 1920.0));
        const int bandBottom = int(570 * scale);
        int left = w, right = -1, pixels = 0;
        for (int y = 0; y < bandBottom; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* q = &p.px[(size_t(y) * size_t(w) + size_t(x)) * 3];
                if (!(q[0] > 200 && q[1] > 150 && q[1] < 235 && q[2] < 110)) continue;
                ++pixels;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        ASSERT_GT(pixels, w * 3) << "no title";
        // Inside the window with a margin of 4 % of its width on each side, and centred.
        EXPECT_GE(left, w * 4 / 100);
        EXPECT_LE(right, w - 1 - w * 4 / 100);
        EXPECT_NEAR(left, w - 1 - right, std::max(3, w / 200));
    }
}

TEST_F(ScreensShot, HalfWayIntoTheLoadingScreenTheLevelIsDimmedAndTheProgressReadable) {
    std::ofstream(dir / "load.jsonl") << R"({"t":0.5,"call":"UIManager.LoadScene","arg":"Level 2"})"
                                      << "\n";
    // 0.4 s after the call the screen is half faded in (1.25 alpha a second).
    ASSERT_EQ(shoot("--scene 'Level 1' --seconds 0.9", "plain.png", "a"), 0) << err();
    ASSERT_EQ(shoot("--scene 'Level 1' --input load.jsonl --seconds 0.9", "loading.png", "b"), 0) << err();
    Picture plain, loading;
    ASSERT_TRUE(plain.load(dir / "plain.png"));
    ASSERT_TRUE(loading.load(dir / "loading.png"));
    EXPECT_LT(loading.mean(), plain.mean() * 0.9);
    // The light, grey-white text "Loading... %90" across the middle (rows 515..565).
    auto text = [](int r, int g, int b) {
        return std::min({r, g, b}) > 140 && std::max({r, g, b}) - std::min({r, g, b}) < 45;
    };
    EXPECT_GT(loading.count(515, 565, 90, 450, text), 1000);
    EXPECT_LT(plain.count(515, 565, 90, 450, text), 200);
}

TEST_F(ScreensShot, APictureThatCannotBeWrittenEndsTheRunWithOneLine) {
    // A full disk: the picture is encoded, the write fails, and that is no success.
    EXPECT_EQ(shoot("--scene 'Level 1' --seconds 0.1", "/dev/full", "d"), 2);
    EXPECT_EQ(err(), "convoy: cannot write the screenshot /dev/full: No space left on device\n");
}

}  // namespace
