#include <gtest/gtest.h>

#include "core_fixtures.h"
#include "platform/core/world.h"

using namespace convoy;
using coretest::events;
using coretest::eventsWith;
using coretest::hooked;
using coretest::Hooked;

namespace {
using Scenes = coretest::CoreTest;

// The first one created claims the static reference and keeps its object across loads. A later one
// finds that reference still live and destroys its own object from within onCreate, before onStart
// can run. A reference whose object has gone reads as empty, so it does not block a new claim.
struct Manager : Component {
    // Static, so it outlasts the World of a single test; the test using it clears it before and
    // after.
    static inline Ref<Manager> instance;
    void onCreate() override {
        if (instance) {
            world().destroy(gameObject());  // a duplicate from a later scene
            return;
        }
        instance = Ref<Manager>(this);
        world().keepAcrossLoads(gameObject());
    }
    void onStart() override { events().push_back(gameObject().name() + ".managerStart"); }
};

// The counterpart that is not kept: the newest instance simply takes over the reference, which
// then goes empty when its scene is replaced.
struct Local : Component {
    static inline Ref<Local> instance;
    void onCreate() override { instance = Ref<Local>(this); }
};

// Only registers the builders; nothing is created until a load. Both scenes make a template called
// "Shared", so a test can tell whether a load replaced the old scene's template with its own.
void twoScenes(World& w) {
    w.registerScene("Menu", [](World& w) {
        hooked(w, "MenuA");
        hooked(w, "MenuB").gameObject().addComponent<Local>();
        w.createTemplate("Shared");
    });
    w.registerScene("Level", [](World& w) {
        hooked(w, "LevelA");
        w.createTemplate("Shared");
    });
}
}  // namespace

TEST_F(Scenes, LoadingReplacesTheSceneButObjectsKeptAcrossLoadsSurvive) {
    World w;
    twoScenes(w);
    ASSERT_TRUE(w.loadScene("Menu"));
    EXPECT_EQ(w.sceneName(), "Menu");
    Hooked& keeper = hooked(w, "Keeper");
    Hooked& child = hooked(w, "KeeperChild", &keeper.gameObject());
    // Only the root is named here. The child has to follow because it hangs below it.
    w.keepAcrossLoads(keeper.gameObject());
    const Ref<GameObject> menuA = w.find("MenuA")->ref();
    const GameObject* menuTemplate = w.findTemplate("Shared");
    // Lets the survivors start before the load, so that a second start afterwards would be
    // noticed.
    for (int i = 0; i < 5; ++i) w.frame(0.1f);
    events().clear();

    ASSERT_TRUE(w.loadScene("Level"));
    EXPECT_EQ(w.sceneName(), "Level");
    EXPECT_FALSE(menuA);
    // The old scene is torn down in reverse order of creation, and neither keeper is among the
    // destroyed.
    EXPECT_EQ(eventsWith(".destroy"), (std::vector<std::string>{"MenuB.destroy", "MenuA.destroy"}));
    EXPECT_NE(w.findTemplate("Shared"), nullptr);
    EXPECT_NE(w.findTemplate("Shared"), menuTemplate);
    EXPECT_FLOAT_EQ(w.time(), 0.0f);  // the scene clock restarts
    EXPECT_NE(w.find("Keeper"), nullptr);
    EXPECT_EQ(child.transform().parentObject(), &keeper.gameObject());
    EXPECT_EQ(w.survivingRoots(), (std::vector<GameObject*>{&keeper.gameObject()}));
    events().clear();
    w.frame(0.02f);
    // No create, enable or start entry appears: the survivors simply go on ticking, the parent
    // ahead of its child in each phase.
    EXPECT_EQ(eventsWith("Keeper"), (std::vector<std::string>{"Keeper.physics", "KeeperChild.physics", "Keeper.frame",
                                                              "KeeperChild.frame", "Keeper.late", "KeeperChild.late"}));
}

TEST_F(Scenes, StaticInstanceReadsAsMissingOnceItsSceneIsReplaced) {
    World w;
    twoScenes(w);
    ASSERT_TRUE(w.loadScene("Menu"));
    ASSERT_TRUE(Local::instance);
    ASSERT_TRUE(w.loadScene("Level"));
    EXPECT_FALSE(Local::instance);
    // Using an empty reference throws instead of following a dangling pointer.
    EXPECT_THROW((void)Local::instance->gameObject(), MissingReference);
}

TEST_F(Scenes, ASurvivingSingletonDestroysItsDuplicateBeforeItStarts) {
    World w;
    w.registerScene("One", [](World& w) {
        w.create("GameManager").addComponent<Manager>();
        hooked(w, "AfterManager");
    });
    Manager::instance = {};
    ASSERT_TRUE(w.loadScene("One"));
    // Keeping the first root across loads during its creation does not skip the next root.
    EXPECT_EQ(eventsWith("AfterManager."), (std::vector<std::string>{"AfterManager.create", "AfterManager.enable"}));
    w.frame(0.02f);
    const Ref<Manager> first = Manager::instance;
    ASSERT_TRUE(w.loadScene("One"));
    w.frame(0.02f);
    // The second load built another GameManager, whose Manager gave way, so the reference still
    // names the first.
    EXPECT_EQ(Manager::instance, first);
    std::vector<GameObject*> managers;
    w.forEachInPlay([&](GameObject& o) {
        if (o.getComponent<Manager>()) managers.push_back(&o);
    });
    EXPECT_EQ(managers.size(), 1u);
    EXPECT_EQ(eventsWith(".managerStart").size(), 1u);  // the duplicate never started
    Manager::instance = {};
}

TEST_F(Scenes, LoadSceneDuringAFrameHappensAtItsEnd) {
    World w;
    twoScenes(w);
    ASSERT_TRUE(w.loadScene("Menu"));
    Hooked& a = *w.find("MenuA")->getComponent<Hooked>();
    std::string sceneInLate;
    // The request returns true although the switch has not happened yet; true here means it was
    // accepted.
    a.atFrame = [](Hooked& h) { EXPECT_TRUE(h.world().loadScene("Level")); };
    a.atLate = [&](Hooked& h) { sceneInLate = h.world().sceneName(); };
    w.frame(0.02f);
    // The late hook runs after the request and still sees the old scene, so the rest of the frame
    // does not work on half-replaced objects.
    EXPECT_EQ(sceneInLate, "Menu");
    EXPECT_EQ(w.sceneName(), "Level");
    EXPECT_NE(w.find("LevelA"), nullptr);
    EXPECT_EQ(w.find("MenuA"), nullptr);
}

TEST_F(Scenes, LoadRequestedFromACreationHookWaitsForTheCurrentLoadToFinish) {
    World w;
    w.registerScene("Splash", [](World& w) {
        hooked(w, "Splash").atCreate = [](Hooked& h) { h.world().loadScene("Menu"); };
        hooked(w, "SplashB");
    });
    w.registerScene("Menu", [](World& w) { hooked(w, "MenuA"); });
    ASSERT_TRUE(w.loadScene("Splash"));
    EXPECT_EQ(w.sceneName(), "Splash");
    // SplashB is created after the hook has asked for Menu, so the request did not cut the current
    // load short.
    EXPECT_EQ(eventsWith(".create"), (std::vector<std::string>{"Splash.create", "SplashB.create"}));
    w.frame(0.02f);
    EXPECT_EQ(w.sceneName(), "Menu");
}

TEST_F(Scenes, AsyncLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
    World w;
    twoScenes(w);
    ASSERT_TRUE(w.loadScene("Menu"));
    Hooked& keeper = hooked(w, "Keeper");
    w.keepAcrossLoads(keeper.gameObject());
    const Ref<GameObject> menuA = w.find("MenuA")->ref();
    auto load = w.loadSceneAsync("Level");
    ASSERT_TRUE(load);
    EXPECT_FLOAT_EQ(load->progress, 0.0f);
    EXPECT_FALSE(load->isDone);
    // Set before the first frame, since that frame already takes the load to the point where it
    // would activate.
    load->allowActivation = false;
    for (int i = 0; i < 3; ++i) {
        w.frame(0.02f);
        EXPECT_FLOAT_EQ(load->progress, 0.9f);
        EXPECT_FALSE(load->isDone);
        EXPECT_EQ(w.sceneName(), "Menu");
        // While the load is held the old scene stays alive and current, so a loading screen could
        // keep running in it.
        EXPECT_TRUE(menuA);
    }
    load->allowActivation = true;
    // One frame after permission is given the switch is complete: progress, isDone and the scene
    // name change together.
    w.frame(0.02f);
    EXPECT_FLOAT_EQ(load->progress, 1.0f);
    EXPECT_TRUE(load->isDone);
    EXPECT_FALSE(load->failed);
    EXPECT_EQ(w.sceneName(), "Level");
    EXPECT_FALSE(menuA);
    EXPECT_NE(w.find("LevelA"), nullptr);
    EXPECT_NE(w.find("Keeper"), nullptr);
}

TEST_F(Scenes, AFailedBuildLeavesTheCurrentSceneUntouched) {
    World w;
    twoScenes(w);
    w.registerScene("Broken", [](World& w) {
        hooked(w, "Half");
        w.createTemplate("Shared");
        throw std::runtime_error("bad scene data");
    });
    ASSERT_TRUE(w.loadScene("Menu"));
    w.frame(0.3f);
    const GameObject* menuTemplate = w.findTemplate("Shared");
    ASSERT_NE(menuTemplate, nullptr);
    events().clear();
    log::startCapture();
    EXPECT_FALSE(w.loadScene("Broken"));
    auto load = w.loadSceneAsync("Broken");
    w.frame(0.02f);
    const std::string out = log::stopCapture();
    EXPECT_TRUE(load->failed);
    EXPECT_TRUE(load->isDone);
    EXPECT_NE(load->error.find("bad scene data"), std::string::npos);
    EXPECT_NE(out.find("bad scene data"), std::string::npos) << out;
    EXPECT_EQ(w.sceneName(), "Menu");
    EXPECT_NE(w.find("MenuA"), nullptr);
    EXPECT_EQ(w.find("Half"), nullptr);
    EXPECT_EQ(w.findTemplate("Shared"), menuTemplate);
    EXPECT_GT(w.time(), 0.3f);                    // the scene clock did not restart
    EXPECT_TRUE(eventsWith(".destroy").empty());  // nothing of the menu went
    EXPECT_TRUE(eventsWith("Half.").empty());     // nothing of the broken scene lived
}

TEST_F(Scenes, UnknownScenesAreRefused) {
    World w;
    log::startCapture();
    EXPECT_FALSE(w.loadScene("Nowhere"));
    // Even for an unknown name a load object comes back. It is already failed and done, without a
    // frame having run.
    auto load = w.loadSceneAsync("Nowhere");
    const std::string out = log::stopCapture();
    EXPECT_TRUE(load->failed);
    EXPECT_TRUE(load->isDone);
    EXPECT_FALSE(w.hasScene("Nowhere"));
    EXPECT_NE(out.find("Nowhere"), std::string::npos);
}

TEST_F(Scenes, SceneLoadedCallbackNamesTheScene) {
    World w;
    twoScenes(w);
    std::vector<std::string> loaded;
    w.onSceneLoaded = [&](const std::string& n) { loaded.push_back(n); };
    ASSERT_TRUE(w.loadScene("Menu"));
    ASSERT_TRUE(w.loadScene("Level"));
    EXPECT_EQ(loaded, (std::vector<std::string>{"Menu", "Level"}));
}
