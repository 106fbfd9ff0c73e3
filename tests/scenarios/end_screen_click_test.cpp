// The end screen in a real window (under Xvfb here): "Level 1" played by the bot in fixed
// frames, then real mouse events on the drawn next control and on the unlock panel's
// continue control, checked on the window's pixels and on what the clicks led to.
// Skipped where no window can open.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "driving/register_driving.h"
#include "game/loading.h"
#include "game/register_game.h"
#include "garage/register_garage.h"
#include "level/register_level.h"
#include "level/register_screens.h"
#include "platform/anim/anim.h"
#include "platform/app/frontend.h"
#include "platform/app/hooks.h"
#include "platform/app/runner.h"
#include "platform/audio/audio.h"
#include "platform/core/input.h"
#include "platform/data/scene_files.h"
#include "platform/physics/physics.h"
#include "platform/render/gpu.h"
#include "platform/render/render.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "program/register_program.h"
#include "support/short_level_one.h"
#include "train/register_train.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace convoy;
namespace fs = std::filesystem;

namespace {

// The display and GL drivers keep allocations of their own that the leak checker cannot
// tell from ours; what this test allocates in a window is not counted.
struct DriverAllocationsAreNotOurs {
#if defined(__SANITIZE_ADDRESS__)
    DriverAllocationsAreNotOurs() { __lsan_disable(); }
    ~DriverAllocationsAreNotOurs() { __lsan_enable(); }
#endif
};

struct Pixels {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    // At screen coordinates (origin bottom-left, as the UI uses).
    Color at(Vec2 p) const {
        const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        const size_t i = (static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                         4;
        return {rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, 1};
    }
};

// Other test programs open windows on the same virtual display, and the real pointer's
// motion reaches ours when one maps or unmaps under it: the clicks here carry their own
// mouse id, and a filter keeps only those.
constexpr Uint32 kPushedMouse = 0x7e58;

int onlyPushedMouse(void*, SDL_Event* e) {
    switch (e->type) {
        case SDL_MOUSEMOTION: return e->motion.which == kPushedMouse;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return e->button.which == kPushedMouse;
        default: return 1;
    }
}

class EndScreenWindow : public testing::Test {
protected:
    fs::path dir;
    std::unique_ptr<app::Runner> runner;

    void SetUp() override {
        dir = fs::temp_directory_path() / ("convoy-click-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    void TearDown() override {
        if (runner) {
            std::string error;
            runner->finish(error);
            runner.reset();
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    World& world() { return runner->world(); }
    GameObject* object(std::string_view name) { return world().find(name); }
    void frames(double seconds) {
        for (double t = 0; t < seconds - 1e-6; t += 0.1) runner->frame();
    }
    // Frames until `ready`, at most `limit` seconds of run time; false when it never was.
    template <class F>
    bool until(F ready, double limit) {
        for (double t = 0; t < limit; t += 0.1) {
            if (ready()) return true;
            runner->frame();
        }
        return ready();
    }
    Pixels shot(const char* name) {
        Pixels p;
        EXPECT_TRUE(gpu::readFrameTarget(p.rgba, p.width, p.height));
        std::string error;
        EXPECT_TRUE(gpu::writeScreenshot((dir / name).string(), &error)) << error;
        if (const char* keep = std::getenv("CONVOY_END_SCREENSHOTS"))
            fs::copy_file(dir / name, fs::path(keep) / name, fs::copy_options::overwrite_existing);
        return p;
    }
    // The centre of an object's rect on screen.
    static Vec2 centre(GameObject& o) { return o.getComponent<RectTransform>()->screenRect().center(); }
    // A real left click there: button down on one frame, up on the next, as the window reports them.
    void click(Vec2 at) {
        const int x = static_cast<int>(at.x);
        const int yFromTop = static_cast<int>(Input::instance().screenSize().y - at.y);
        for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
            SDL_Event e{};
            e.type = type;
            e.button.which = kPushedMouse;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = x;
            e.button.y = yFromTop;
            SDL_PushEvent(&e);
            runner->frame();
        }
    }
};

bool greenish(Color c) { return c.g > 0.6f && c.r < 0.4f && c.b < 0.5f; }

}  // namespace

TEST_F(EndScreenWindow, ClicksOnNextAndContinueReachTheLoadingScreen) {
    [[maybe_unused]] DriverAllocationsAreNotOurs driver;
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    game::registerGame();
    // Car 1 has one of its two steps: this showing fills its bar.
    Store::open(dir / "data" / "progress.sqlite")->setInt("FillCount", 1);
    std::ofstream(dir / "start.jsonl") << R"({"t":0.5,"call":"UIManager.IsPlayingTrue"})"
                                       << "\n";

    app::Options o;
    o.headless = false;
    o.scene = "Level 1";
    o.assets = convoy::test::shortLevelOneAssets(dir);
    o.dataDir = dir / "data";
    o.frameDt = 0.1;  // fixed frames: the same run as headless, in fewer drawn frames
    o.frameDtGiven = true;
    // The pictures below are read back from the frames, which a run keeps when it takes a
    // screenshot (otherwise the window draws straight onto the screen).
    o.screenshot = dir / "last.png";
    o.autoplay = true;
    o.input = dir / "start.jsonl";
    o.seconds = 40;
    runner = std::make_unique<app::Runner>(o);
    std::string error;
    const bool started = runner->start(error);
    SDL_SetEventFilter(onlyPushedMouse, nullptr);
    struct DropFilter {
        ~DropFilter() { SDL_SetEventFilter(nullptr, nullptr); }
    } dropFilter;
    if (!started) {
        runner.reset();
        // Only a window that cannot open is a reason to skip; bad data is a failure.
        if (error.find("cannot load") != std::string::npos || error.find("scene") != std::string::npos) FAIL() << error;
        GTEST_SKIP() << "no window: " << error;
    }

    // The result rows drop in within a second of the end.
    ASSERT_TRUE(until([&] { return object("EndScreen") != nullptr; }, 20)) << "the end screen never showed";
    frames(2.0);
    GameObject* next = object("NextButton");
    ASSERT_NE(next, nullptr);
    const Pixels end = shot("end-screen.png");
    EXPECT_TRUE(greenish(end.at(centre(*next)))) << "the next control is not drawn where it is";
    EXPECT_EQ(object("CarProgressPanel"), nullptr);

    click(centre(*next));
    ASSERT_NE(object("CarProgressPanel"), nullptr) << "the click on next did not open the unlock panel";
    EXPECT_TRUE(Store::current().has("AvailableMoney")) << "next takes the reward";
    EXPECT_EQ(object("ContinueButton"), nullptr);
    ASSERT_TRUE(until([&] { return object("ContinueButton") != nullptr; }, 3)) << "continue never showed";
    frames(0.3);
    GameObject* cont = object("ContinueButton");
    GameObject* open = object("OpenCar");
    ASSERT_TRUE(cont && open);
    EXPECT_EQ(open->getComponent<Image>()->fillAmount, 1.0f);
    EXPECT_EQ(Store::current().getInt("CarLocks1"), 1);
    const Pixels unlock = shot("unlock-panel.png");
    EXPECT_TRUE(greenish(unlock.at(centre(*cont))));
    // The coloured picture covers the whole bar: its right end shows the car's blue body.
    const Rect car = open->getComponent<RectTransform>()->screenRect();
    const Color body = unlock.at({car.min.x + car.size().x * 0.85f, car.min.y + car.size().y * 0.45f});
    EXPECT_GT(body.b, 0.6f) << "the bar is not full on screen";

    const int levelBefore = Store::current().getInt("CurrentLevel", 1);
    click(centre(*cont));
    game::Loading* loading = game::Loading::current();
    ASSERT_NE(loading, nullptr) << "the click on continue did not bring up the loading screen";
    EXPECT_TRUE(loading->gameObject().activeInHierarchy());
    EXPECT_EQ(Store::current().getInt("CurrentLevel"), levelBefore + 1);
    ASSERT_TRUE(until([&] { return world().sceneName() == "Level 2"; }, 5)) << "Level 2 never opened";
}
