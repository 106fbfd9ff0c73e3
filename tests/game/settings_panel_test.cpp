// The menu's settings panel on a code-built "Menu Scene" wired as the shipped one is: its
// toggles and labels, the start-up load it holds while open, the erase behind its question,
// and the back key; and the Test Scene's way back to the menu.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "game/back_to_menu.h"
#include "game/fixtures.h"
#include "game/scene_loader.h"
#include "game/settings_panel.h"
#include "game/store_keys.h"
#include "game/vox_prefs_cleaner.h"
#include "platform/audio/audio.h"
#include "platform/core/input.h"
#include "platform/services/app_settings.h"
#include "platform/ui/ui.h"

using namespace convoy;
using namespace game;
using gametest::FreshStore;

namespace {

namespace fs = std::filesystem;
constexpr float kFrame = 1.0f / 60.0f;

Ref<Text> addLabel(World& w, GameObject& parent, const char* name) {
    return Ref<Text>(w.create(name, &parent).addComponent<Text>());
}

// The menu: its scene loader, the panel with three state labels and the erase question
// inside it (both hidden), the cleaner and the panel component on one object.
void buildMenu(World& w) {
    auto& loader = w.create("SceneLoader").addComponent<SceneLoader>();
    GameObject& panel = w.create("SettingsPanel");
    GameObject& question = w.create("ErasePanel", &panel);
    GameObject& settings = w.create("Settings");
    auto& cleaner = settings.addComponent<vox_PrefsCleaner>();
    cleaner.prefsPanel = question.ref();
    auto& p = settings.addComponent<SettingsPanel>();
    p.settingsPanel = panel.ref();
    p.erasePanel = question.ref();
    p.soundText = addLabel(w, panel, "SoundLabel");
    p.vibrationText = addLabel(w, panel, "VibrationLabel");
    p.qualityText = addLabel(w, panel, "QualityLabel");
    p.prefsCleaner = Ref<vox_PrefsCleaner>(cleaner);
    p.startLoader = Ref<SceneLoader>(loader);
    question.setActive(false);
    panel.setActive(false);
}

struct MenuWorld {
    World w;
    MenuWorld() {
        Input::instance().reset();
        for (const char* name : {"Level 1", "Level 3", "Tutorial Level"})
            w.registerScene(name, [](World& w) { w.create("Marker"); });
        w.registerScene(std::string(kMenuScene), buildMenu);
        w.registerScene("Test Scene", [](World& w) { w.create("Back").addComponent<BackToMenu>(); });
    }
    ~MenuWorld() {
        Input::instance().reset();
        audio::setMasterGain(1.0f);
    }
    void run(float seconds) {
        for (int i = 0, n = int(std::lround(seconds / kFrame)); i < n; ++i) {
            Input::instance().beginFrame();
            w.frame(kFrame);
        }
    }
    SettingsPanel& panel() { return *w.findObjectOfType<SettingsPanel>(); }
    vox_PrefsCleaner& cleaner() { return *w.findObjectOfType<vox_PrefsCleaner>(); }
    bool shown(const Ref<GameObject>& o) { return o->activeInHierarchy(); }
    void pressEscape() {
        Input::instance().beginFrame();
        Input::instance().setKey(Key::Escape, true);
        w.frame(kFrame);
        Input::instance().beginFrame();
        Input::instance().setKey(Key::Escape, false);
        w.frame(kFrame);
    }
};

// Progress a player has made, and settings other than the defaults.
void addProgress(Store& s) {
    s.setInt(keys::Tutorial, 1);
    s.setInt(keys::CurrentLevel, 3);
    s.setInt(keys::AvailableMoney, 500);
    s.setInt("Car2", 1);
    settings::setVibrationOn(s, false);
}

}  // namespace

TEST(SettingsPanel, EachToggleWritesItsKeyAndItsLabelNamesTheState) {
    struct Case {
        const char* name;
        void (SettingsPanel::*toggle)();
        Ref<Text> SettingsPanel::*label;
        std::string_view key;
        std::string labels[3];  // opened on a fresh store, after one toggle, after two
        int stored[2];
    };
    const Case cases[] = {
        {"sound",
         &SettingsPanel::ToggleSound,
         &SettingsPanel::soundText,
         settings::SoundKey,
         {"SOUND: ON", "SOUND: OFF", "SOUND: ON"},
         {0, 1}},
        {"vibration",
         &SettingsPanel::ToggleVibration,
         &SettingsPanel::vibrationText,
         settings::VibrationKey,
         {"VIBRATION: ON", "VIBRATION: OFF", "VIBRATION: ON"},
         {0, 1}},
        {"quality",
         &SettingsPanel::ToggleQuality,
         &SettingsPanel::qualityText,
         settings::QualityKey,
         {"QUALITY: FULL", "QUALITY: BATTERY SAVER", "QUALITY: FULL"},
         {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStore fs;
        MenuWorld m;
        ASSERT_TRUE(m.w.loadScene(kMenuScene));
        SettingsPanel& p = m.panel();
        p.OpenSettings();
        EXPECT_TRUE(m.shown(p.settingsPanel));
        EXPECT_FALSE(m.shown(p.erasePanel));
        EXPECT_EQ((p.*c.label)->text, c.labels[0]);
        EXPECT_FALSE(fs.store->has(c.key));
        for (int i = 0; i < 2; ++i) {
            (p.*c.toggle)();
            EXPECT_EQ((p.*c.label)->text, c.labels[i + 1]);
            EXPECT_EQ(fs.store->getInt(c.key, -1), c.stored[i]);
        }
    }
}

TEST(SettingsPanel, SoundOffIsHeardAtOnce) {
    FreshStore fs;
    MenuWorld m;
    ASSERT_TRUE(m.w.loadScene(kMenuScene));
    m.panel().OpenSettings();
    EXPECT_EQ(audio::masterGain(), 1.0f);
    m.panel().ToggleSound();
    EXPECT_EQ(audio::masterGain(), 0.0f);
    m.panel().ToggleSound();
    EXPECT_EQ(audio::masterGain(), 1.0f);
}

TEST(SettingsPanel, WhileOpenTheMenuWaitsAndClosingGivesItsWholeWaitAgain) {
    FreshStore fs;
    addProgress(*fs.store);
    MenuWorld m;
    ASSERT_TRUE(m.w.loadScene(kMenuScene));
    m.run(1.5f);
    m.panel().OpenSettings();
    m.run(5.0f);
    EXPECT_EQ(m.w.sceneName(), kMenuScene);
    m.panel().CloseSettings();
    EXPECT_FALSE(m.shown(m.panel().settingsPanel));
    m.panel().CloseSettings();  // a second close schedules no second load
    m.run(1.95f);
    EXPECT_EQ(m.w.sceneName(), kMenuScene);
    m.run(0.1f);
    EXPECT_EQ(m.w.sceneName(), "Level 3");
}

TEST(SettingsPanel, NoSingleStrayTapErases) {
    struct Case {
        const char* name;
        std::function<void(MenuWorld&)> taps;
    };
    const Case cases[] = {
        {"the erase control alone", [](MenuWorld& m) { m.panel().AskErase(); }},
        {"YES while no question is shown", [](MenuWorld& m) { m.panel().ConfirmErase(); }},
        {"YES after NO",
         [](MenuWorld& m) {
             m.panel().AskErase();
             m.panel().CancelErase();
             m.panel().ConfirmErase();
         }},
        {"YES after the panel was closed",
         [](MenuWorld& m) {
             m.panel().AskErase();
             m.panel().CloseSettings();
             m.panel().ConfirmErase();
         }},
        {"the cleaner's own control", [](MenuWorld& m) { m.cleaner().DeleteAllPrefs(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStore fs;
        addProgress(*fs.store);
        const auto before = fs.store->entries();
        MenuWorld m;
        ASSERT_TRUE(m.w.loadScene(kMenuScene));
        m.panel().OpenSettings();
        c.taps(m);
        m.run(0.1f);
        EXPECT_EQ(fs.store->entries(), before);
        EXPECT_EQ(m.cleaner().prefsMenuCounter, 0);
        EXPECT_EQ(m.w.sceneName(), kMenuScene);
    }
}

TEST(SettingsPanel, TheConfirmedQuestionErasesAndTheFreshMenuOpensTheTutorial) {
    FreshStore fs;
    addProgress(*fs.store);
    settings::setSoundOn(*fs.store, false);
    MenuWorld m;
    ASSERT_TRUE(m.w.loadScene(kMenuScene));
    m.run(1.0f);
    SettingsPanel* before = &m.panel();
    before->OpenSettings();
    before->AskErase();
    EXPECT_TRUE(m.shown(before->erasePanel));
    before->ConfirmErase();
    EXPECT_TRUE(fs.store->entries().empty());
    EXPECT_EQ(audio::masterGain(), 1.0f);  // the settings are back to their defaults
    m.run(kFrame);
    // A fresh menu, the panel closed, its wait started again.
    EXPECT_EQ(m.w.sceneName(), kMenuScene);
    EXPECT_FALSE(m.shown(m.panel().settingsPanel));
    EXPECT_EQ(m.cleaner().prefsMenuCounter, 0);
    m.run(1.9f);
    EXPECT_EQ(m.w.sceneName(), kMenuScene);
    m.run(0.15f);
    EXPECT_EQ(m.w.sceneName(), "Tutorial Level");
}

TEST(SettingsPanel, SettingsOutlastAReopenOfTheStore) {
    const fs::path dir = fs::temp_directory_path() / ("convoy-settings-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "progress.sqlite";
    {
        auto store = Store::open(file);
        Store::setCurrent(store.get());
        MenuWorld m;
        ASSERT_TRUE(m.w.loadScene(kMenuScene));
        m.panel().OpenSettings();
        m.panel().ToggleSound();
        m.panel().ToggleVibration();
        m.panel().ToggleQuality();
        Store::setCurrent(nullptr);
    }
    {
        auto store = Store::open(file);
        Store::setCurrent(store.get());
        EXPECT_FALSE(settings::soundOn(*store));
        EXPECT_FALSE(settings::vibrationOn(*store));
        EXPECT_EQ(settings::quality(*store), settings::Quality::BatterySaver);
        MenuWorld m;
        ASSERT_TRUE(m.w.loadScene(kMenuScene));
        SettingsPanel& p = m.panel();
        p.OpenSettings();
        EXPECT_EQ(p.soundText->text, "SOUND: OFF");
        EXPECT_EQ(p.vibrationText->text, "VIBRATION: OFF");
        EXPECT_EQ(p.qualityText->text, "QUALITY: BATTERY SAVER");
        Store::setCurrent(nullptr);
    }
    fs::remove_all(dir);
}

TEST(SettingsPanel, TheBackKeyClosesTheQuestionThenThePanel) {
    FreshStore fs;
    addProgress(*fs.store);
    MenuWorld m;
    ASSERT_TRUE(m.w.loadScene(kMenuScene));
    m.pressEscape();  // with the panel closed the menu keeps its course
    EXPECT_EQ(m.w.sceneName(), kMenuScene);
    SettingsPanel& p = m.panel();
    p.OpenSettings();
    p.AskErase();
    m.pressEscape();
    EXPECT_FALSE(m.shown(p.erasePanel));
    EXPECT_TRUE(m.shown(p.settingsPanel));
    m.pressEscape();
    EXPECT_FALSE(m.shown(p.settingsPanel));
    EXPECT_TRUE(fs.store->has(keys::AvailableMoney));
    m.run(2.05f);
    EXPECT_EQ(m.w.sceneName(), "Level 3");
}

TEST(BackToMenu, TheBackKeyAndTheControlReturnToTheMenu) {
    FreshStore fs;
    MenuWorld m;
    ASSERT_TRUE(m.w.loadScene("Test Scene"));
    m.w.findObjectOfType<BackToMenu>()->LoadMenuScene();
    m.run(kFrame);
    EXPECT_EQ(m.w.sceneName(), kMenuScene);

    ASSERT_TRUE(m.w.loadScene("Test Scene"));
    m.run(0.5f);
    EXPECT_EQ(m.w.sceneName(), "Test Scene");
    m.pressEscape();
    EXPECT_EQ(m.w.sceneName(), kMenuScene);
}

TEST(BackToMenu, AKeyHeldSinceBeforeTheSceneDoesNotLeaveIt) {
    FreshStore fs;
    MenuWorld m;
    Input::instance().setKey(Key::Escape, true);
    ASSERT_TRUE(m.w.loadScene("Test Scene"));
    m.run(0.5f);  // each frame clears the press: only a new one counts
    EXPECT_EQ(m.w.sceneName(), "Test Scene");
}
