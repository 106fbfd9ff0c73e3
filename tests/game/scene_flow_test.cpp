// Scene flow: the start-up scene loader, the garage's way back, the menu's direct loads and
// the loading screen (the shipped "Loading" resource and fixture variants of it), on
// code-built scenes in a world that also reads the resources from an assets folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "game/fixtures.h"
#include "game/loading.h"
#include "game/main_menu.h"
#include "game/register_game.h"
#include "game/scene_loader.h"
#include "game/store_keys.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/data/scene_files.h"
#include "platform/ui/ui.h"

using namespace convoy;
using namespace game;
using gametest::FreshStore;

namespace {

namespace fs = std::filesystem;
// Fixed steps of a sixtieth of a second make the fade values in these tests computable from the
// number of frames.
constexpr float kFrame = 1.0f / 60.0f;

// The result of the lambda is a static, so the registration runs once per process however many
// worlds the tests build.
void registerTypes() {
    static bool done = [] {
        registerUiTypes();
        registerGameTypes();
        return true;
    }();
    (void)done;
}

// Empty scenes that only say which one is active; "Menu Scene" and "Car Select" carry a
// scene loader, like the shipped ones.
void registerFlowScenes(World& w) {
    // A test that needs real content registers the same name again before loading, and its own
    // builder then replaces the one given here.
    for (const char* name : {"Level 1", "Level 2", "Level 3", "Tutorial Level", "Test Scene"})
        w.registerScene(name, [](World& w) { w.create("Marker"); });
    for (const char* name : {"Menu Scene", "Car Select"})
        w.registerScene(name, [](World& w) { w.create("SceneLoader").addComponent<SceneLoader>(); });
}

void runFor(World& w, float seconds) {
    // Rounds to the nearest whole number of frames, because the float division may land just below
    // it. 1.95 s gives 117 frames and 0.1 s gives 6.
    for (int i = 0, n = int(std::lround(seconds / kFrame)); i < n; ++i) w.frame(kFrame);
}

// A world reading the built-in resources from `assets` (the repository's by default).
struct FlowWorld {
    World w;
    explicit FlowWorld(const fs::path& assets = CONVOY_SOURCE_DIR "/assets") {
        // The component types are registered before the resources are connected, since data files
        // name components by type. The code-built scenes come last and work with an assets folder
        // that has no scene files at all.
        registerTypes();
        useSceneFiles(w, assets);
        registerFlowScenes(w);
    }
};

// Call this only after a load has created the screen. The screen is then found even while it is
// hidden.
GameObject& loadingObject() {
    Loading* l = Loading::current();
    EXPECT_NE(l, nullptr);
    return l->gameObject();
}

}  // namespace

TEST(SceneLoader, StartSceneOpensTheTutorialOrTheSavedLevelAfterTwoSeconds) {
    struct Case {
        int tutorial;      // -1: key absent
        int currentLevel;  // -1: key absent
        std::string expected;
    };
    // The tutorial opens when its key is absent or 0, whatever level is saved. With 1 the saved
    // level opens, and a missing level counts as 1.
    const Case cases[] = {
        {-1, -1, "Tutorial Level"}, {0, 3, "Tutorial Level"}, {1, 3, "Level 3"}, {1, -1, "Level 1"}, {1, 2, "Level 2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("Tutorial " + std::to_string(c.tutorial) + ", CurrentLevel " + std::to_string(c.currentLevel));
        FreshStore fs;
        if (c.tutorial >= 0) fs.store->setInt(keys::Tutorial, c.tutorial);
        if (c.currentLevel >= 0) fs.store->setInt(keys::CurrentLevel, c.currentLevel);
        FlowWorld f;
        ASSERT_TRUE(f.w.loadScene("Menu Scene"));
        // The two runs bracket the wait: after 117 frames (1.95 s) the menu is still there, and 6
        // more (2.05 s) must have changed the scene.
        runFor(f.w, 1.95f);
        EXPECT_EQ(f.w.sceneName(), "Menu Scene");
        runFor(f.w, 0.1f);
        EXPECT_EQ(f.w.sceneName(), c.expected);
        // The start-up load does not use the loading screen.
        EXPECT_EQ(Loading::current(), nullptr);
    }
}

TEST(SceneLoader, WaitTimeIsTheSceneDataAndOnlyTheMenuLoadsAtStart) {
    FreshStore fs;
    FlowWorld f;
    f.w.registerScene("Menu Scene",
                      [](World& w) { w.create("SceneLoader").addComponent<SceneLoader>().loadingWaitTime = 0.5f; });
    ASSERT_TRUE(f.w.loadScene("Menu Scene"));
    runFor(f.w, 0.6f);
    EXPECT_EQ(f.w.sceneName(), "Tutorial Level");

    // A scene loader placed in the garage waits, and then loads nothing.
    ASSERT_TRUE(f.w.loadScene("Car Select"));
    runFor(f.w, 3.0f);
    EXPECT_EQ(f.w.sceneName(), "Car Select");
    SceneLoader* loader = f.w.findObjectOfType<SceneLoader>();
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->_currentScene, "Car Select");
}

TEST(SceneLoader, BackFromTheGarageGoesToTheMarketLevelThroughTheLoadingScreen) {
    FreshStore fs;
    fs.store->setString(keys::MarketLevel, "Level 2");
    FlowWorld f;
    ASSERT_TRUE(f.w.loadScene("Level 1"));
    // The new builder takes effect at the next load, so the level is loaded a second time to get a
    // scene loader into it.
    f.w.registerScene("Level 1", [](World& w) { w.create("SceneLoader").addComponent<SceneLoader>(); });
    ASSERT_TRUE(f.w.loadScene("Level 1"));
    // Outside the garage the back control does nothing.
    f.w.findObjectOfType<SceneLoader>()->LoadSceneOnShop();
    runFor(f.w, 2.0f);
    EXPECT_EQ(f.w.sceneName(), "Level 1");
    EXPECT_EQ(Loading::current(), nullptr);

    ASSERT_TRUE(f.w.loadScene("Car Select"));
    // The screen exists as soon as this call returns, before a frame has run. The full second that
    // follows covers the 0.8 s fade-in, after which the stored market level is opened.
    f.w.findObjectOfType<SceneLoader>()->LoadSceneOnShop();
    ASSERT_NE(Loading::current(), nullptr);
    EXPECT_TRUE(loadingObject().activeSelf());
    runFor(f.w, 1.0f);
    EXPECT_EQ(f.w.sceneName(), "Level 2");
}

TEST(Loading, FadesInSwitchesWhenOpaqueThenFadesOutAndHides) {
    FreshStore fs;
    FlowWorld f;
    ASSERT_TRUE(f.w.loadScene("Level 1"));
    Loading::LoadLevel("Level 2");
    GameObject& screen = loadingObject();
    Loading& l = *Loading::current();
    EXPECT_EQ(screen.name(), "Loading(Clone)");
    // The three references come from the resource data. The test stops here if one was not
    // resolved, because the lines below read through them.
    ASSERT_TRUE(l.panel && l.yazi && l.loadingSprites);
    // Created transparent, whatever colour the data gave.
    EXPECT_EQ(l.panel->color.a, 0.0f);
    EXPECT_EQ(l.yazi->color.a, 0.0f);
    EXPECT_EQ(l.loadingSprites->color.a, 0.0f);
    // Only the transparency is reset at creation. The blue part still has a value from the data.
    EXPECT_GT(l.panel->color.b, 0.0f);

    f.w.frame(kFrame);  // the load is read at the end of this frame (headless loads wait for it)
    f.w.frame(kFrame);
    EXPECT_EQ(l.yazi->text, "Loading... %90");
    // Two frames at 1.25 per second give 2 x 1.25 / 60, about 0.042.
    EXPECT_NEAR(l.loadingSprites->color.a, 2 * 1.25f * kFrame, 1e-5f);
    // Opaque after 1 / 1.25 s: until then the old scene stays.
    runFor(f.w, 0.7f);
    // 44 frames have run since the load was asked for, so the picture stands at about 0.92 and the
    // old scene must remain. The fade needs 0.8 s, or 48 frames, and the next 6 go past that.
    EXPECT_EQ(f.w.sceneName(), "Level 1");
    EXPECT_LT(l.loadingSprites->color.a, 1.0f);
    runFor(f.w, 0.1f);
    EXPECT_EQ(f.w.sceneName(), "Level 2");
    EXPECT_TRUE(screen.activeSelf());
    f.w.frame(kFrame);
    EXPECT_EQ(l.yazi->text, "Loading... %100");
    // The text and picture fade twice as fast (0.4 s), the backdrop at 1.5 x 1.25 a second;
    // the picture decides when the screen hides.
    runFor(f.w, 0.3f);
    EXPECT_TRUE(screen.activeSelf());
    // At 2.5 against 1.875 per second the picture is ahead of the backdrop. That is why the
    // backdrop is still partly visible in value when the screen hides.
    EXPECT_GT(l.panel->color.a, l.loadingSprites->color.a);
    runFor(f.w, 0.15f);
    EXPECT_FALSE(screen.activeSelf());
    EXPECT_LE(l.loadingSprites->color.a, 0.0f);
    EXPECT_GT(l.panel->color.a, 0.0f);
    EXPECT_EQ(Loading::current(), &l);  // it survived the load and waits for the next one
}

TEST(Loading, FadesOnRealTimeWhateverTheTimeScale) {
    // A paused game (time scale 0) still gets to the next scene, as fast as a running one.
    for (float scale : {1.0f, 0.25f, 0.0f}) {
        SCOPED_TRACE("time scale " + std::to_string(scale));
        FreshStore fs;
        FlowWorld f;
        ASSERT_TRUE(f.w.loadScene("Level 1"));
        f.w.setTimeScale(scale);
        Loading::LoadLevel("Level 2");
        Loading& l = *Loading::current();
        runFor(f.w, 0.75f);
        EXPECT_EQ(f.w.sceneName(), "Level 1");
        EXPECT_NEAR(l.loadingSprites->color.a, 1.25f * 0.75f, 0.03f);
        runFor(f.w, 0.1f);
        EXPECT_EQ(f.w.sceneName(), "Level 2");
        runFor(f.w, 0.45f);
        EXPECT_FALSE(l.gameObject().activeSelf());
        EXPECT_EQ(f.w.timeScale(), scale);  // the scale is the game's to set back
    }
}

TEST(Loading, SecondSceneChangeReusesTheSameScreenWhichFadesInAgain) {
    FreshStore fs;
    FlowWorld f;
    ASSERT_TRUE(f.w.loadScene("Level 1"));
    Loading::LoadLevel("Level 2");
    // A checked reference is kept so that the later comparison shows the same component instance,
    // not merely another screen with the same name.
    Ref<Loading> first = Loading::current();
    runFor(f.w, 2.0f);
    ASSERT_EQ(f.w.sceneName(), "Level 2");
    ASSERT_FALSE(first->gameObject().activeSelf());

    Loading::LoadLevel("Level 3");
    EXPECT_EQ(Loading::current(), first.get());
    EXPECT_TRUE(first->gameObject().activeSelf());
    int screens = 0;
    // The screen outlives scene changes and is therefore among the surviving roots. Each match
    // adds 1, so a second copy would make the sum 2.
    for (GameObject* r : f.w.survivingRoots()) screens += r->name() == "Loading(Clone)";
    EXPECT_EQ(screens, 1);
    // Half a second is 30 frames, which is 0.625 when the fade starts from zero. The old scene
    // still standing shows that the screen did not start out opaque from its last use.
    runFor(f.w, 0.5f);
    EXPECT_EQ(f.w.sceneName(), "Level 2");
    EXPECT_GT(first->loadingSprites->color.a, 0.5f);
    runFor(f.w, 0.5f);
    EXPECT_EQ(f.w.sceneName(), "Level 3");
}

TEST(Loading, WithoutThePictureTheTextDecides) {
    // The shipped screen without its optional picture.
    const fs::path dir = fs::temp_directory_path() / ("convoy-loading-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "resources");
    fs::create_directories(dir / "scenes");
    nlohmann::json screen = nlohmann::json::parse(std::ifstream(CONVOY_SOURCE_DIR "/assets/resources/Loading.json"));
    // The index depends on the component order in the resource file: entry 1 must be the one whose
    // fields hold the picture reference. Erasing the field leaves that reference empty.
    screen["components"][1]["fields"].erase("loadingSprites");
    std::ofstream(dir / "resources/Loading.json") << screen.dump(1);

    FreshStore fs;
    {
        // The inner block ends the world before its assets folder is removed.
        FlowWorld f(dir);
        ASSERT_TRUE(f.w.loadScene("Level 1"));
        Loading::LoadLevel("Level 2");
        Loading& l = *Loading::current();
        ASSERT_FALSE(l.loadingSprites);
        // 45 frames bring the text to about 0.94, so the level stays. Six more pass the 48 frames
        // of the fade, and the scene changes without a picture to wait for.
        runFor(f.w, 0.75f);
        EXPECT_EQ(f.w.sceneName(), "Level 1");
        runFor(f.w, 0.1f);
        EXPECT_EQ(f.w.sceneName(), "Level 2");
        runFor(f.w, 0.35f);
        EXPECT_TRUE(l.gameObject().activeSelf());
        runFor(f.w, 0.1f);
        EXPECT_FALSE(l.gameObject().activeSelf());
        EXPECT_LE(l.yazi->color.a, 0.0f);
    }
    fs::remove_all(dir);
}

TEST(Loading, SceneThatDoesNotExistLogsOneLineHidesTheScreenAndKeepsTheControls) {
    FreshStore fs;
    FlowWorld f;
    int presses = 0;
    f.w.registerScene("Level 1", [&presses](World& w) {
        GameObject& canvas = w.create("Canvas");
        canvas.addComponent<Canvas>();
        GameObject& next = w.create("NextButton", &canvas);
        next.addComponent<RectTransform>();
        // The listener asks for a level that is not registered, so a press goes through the same
        // path as a real next button.
        next.addComponent<Button>().addListener([&presses] {
            ++presses;
            Loading::LoadLevel("Level 9");
        });
    });
    ASSERT_TRUE(f.w.loadScene("Level 1"));
    GameObject* button = f.w.find("NextButton");
    ASSERT_NE(button, nullptr);

    log::startCapture();
    ASSERT_TRUE(pressButtonOn(*button));
    runFor(f.w, 0.1f);
    const std::string logged = log::stopCapture();
    // Six frames ran, so a single line also shows that the failed load is not tried or logged
    // again on each frame.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    EXPECT_NE(logged.find("\"Level 9\""), std::string::npos) << logged;
    EXPECT_FALSE(loadingObject().activeSelf());
    EXPECT_EQ(f.w.sceneName(), "Level 1");
    // The same pointer means that the scene was left alone and not torn down and built again.
    EXPECT_EQ(f.w.find("NextButton"), button);

    // The control still works, and a good load afterwards fades in from nothing.
    log::startCapture();
    ASSERT_TRUE(pressButtonOn(*button));
    EXPECT_EQ(presses, 2);
    runFor(f.w, 0.1f);
    log::stopCapture();
    EXPECT_FALSE(loadingObject().activeSelf());
    Loading::LoadLevel("Level 2");
    f.w.frame(kFrame);
    // One frame after the good load the backdrop is at 1.25 / 60, about 0.021. A value left over
    // from the two failed attempts would make it higher.
    EXPECT_NEAR(Loading::current()->panel->color.a, 1.25f * kFrame, 1e-5f);
    runFor(f.w, 1.0f);
    EXPECT_EQ(f.w.sceneName(), "Level 2");
}

TEST(Loading, ASceneFileThatCannotBeReadHidesTheScreenAndKeepsTheScene) {
    const fs::path dir = fs::temp_directory_path() / ("convoy-loading-bad-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "resources");
    fs::create_directories(dir / "scenes");
    fs::copy_file(CONVOY_SOURCE_DIR "/assets/resources/Loading.json", dir / "resources/Loading.json");
    std::ofstream(dir / "scenes/Broken.json")
        << R"({"name":"Broken","objects":[{"name":"X","components":[{"type":"NoSuchType"}]}]})";
    FreshStore fs;
    {
        FlowWorld f(dir);
        ASSERT_TRUE(f.w.loadScene("Level 1"));
        log::startCapture();
        Loading::LoadLevel("Broken");
        runFor(f.w, 0.1f);
        const std::string logged = log::stopCapture();
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
        EXPECT_NE(logged.find("NoSuchType"), std::string::npos) << logged;
        EXPECT_FALSE(Loading::current()->gameObject().activeSelf());
        EXPECT_EQ(f.w.sceneName(), "Level 1");
    }
    fs::remove_all(dir);
}

TEST(Loading, WhileShownItTakesTheTapsMeantForTheSceneBelow) {
    FreshStore fs;
    FlowWorld f;
    int presses = 0;
    f.w.registerScene("Level 1", [&presses](World& w) {
        GameObject& canvas = w.create("Canvas");
        canvas.addComponent<Canvas>();
        GameObject& next = w.create("NextButton", &canvas);
        auto& rect = next.addComponent<RectTransform>();
        // Anchors from corner to corner with no extra size stretch the button over the whole
        // canvas, so the fixed click point below is certain to hit it.
        rect.anchorMin = {0, 0};
        rect.anchorMax = {1, 1};
        rect.sizeDelta = {0, 0};
        next.addComponent<Image>();
        next.addComponent<Button>().addListener([&presses] { ++presses; });
    });
    auto click = [&f] {
        // Starts a new input frame first, then presses and releases at the same point, so that one
        // world frame sees a complete click.
        Input::instance().beginFrame();
        Input::instance().setPointer(true, {270, 480});
        Input::instance().setPointer(false, {270, 480});
        f.w.frame(kFrame);
    };
    // The input object is shared by the whole process, so it is reset before the test and again at
    // the end to keep pointer state from leaking between tests.
    Input::instance().reset();
    ASSERT_TRUE(f.w.loadScene("Level 1"));
    click();
    EXPECT_EQ(presses, 1);
    Loading::LoadLevel("Level 9");  // no such scene: the screen hides at once
    log::startCapture();
    f.w.frame(kFrame);
    log::stopCapture();
    // This click proves that a hidden screen lets taps through again. Without it, the unchanged
    // count below could also mean that the button had stopped working.
    click();
    EXPECT_EQ(presses, 2);
    Loading::LoadLevel("Level 2");
    click();
    // The second blocked click comes 20 frames after the load, well inside the 48-frame fade-in.
    // The level is still the old one, as checked below, so the button was there and the screen
    // took the tap.
    runFor(f.w, 0.3f);
    click();
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(f.w.sceneName(), "Level 1");
    Input::instance().reset();
}

TEST(MainMenu, ControlsLoadLevelOneAndTheTestSceneAtOnce) {
    FreshStore fs;
    struct Case {
        // A pointer to the member function lets both controls run through the same steps.
        void (MainMenu::*hook)();
        const char* expected;
    };
    for (Case c : {Case{&MainMenu::LoadMainScene, "Level 1"}, Case{&MainMenu::LoadTestScene, "Test Scene"}}) {
        FlowWorld f;
        f.w.registerScene("Menu", [](World& w) { w.create("Menu").addComponent<MainMenu>(); });
        ASSERT_TRUE(f.w.loadScene("Menu"));
        (f.w.findObjectOfType<MainMenu>()->*c.hook)();
        EXPECT_EQ(f.w.sceneName(), c.expected);  // between frames: at once
        EXPECT_EQ(Loading::current(), nullptr);
    }
    // Without "Test Scene" the menu stays, with one line saying why.
    World w;
    // This world gets only the component types, not the flow scenes, so "Test Scene" is unknown to
    // it.
    registerTypes();
    w.registerScene("Menu", [](World& w) { w.create("Menu").addComponent<MainMenu>(); });
    ASSERT_TRUE(w.loadScene("Menu"));
    log::startCapture();
    w.findObjectOfType<MainMenu>()->LoadTestScene();
    const std::string logged = log::stopCapture();
    EXPECT_EQ(w.sceneName(), "Menu");
    // The log must contain the scene's name in quotes, and the menu checked above stays active
    // after the failed load.
    EXPECT_NE(logged.find("\"Test Scene\""), std::string::npos);
}
