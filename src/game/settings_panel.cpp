#include "game/settings_panel.h"

#include "game/scene_loader.h"
#include "game/vox_prefs_cleaner.h"
#include "platform/audio/audio.h"
#include "platform/core/input.h"
#include "platform/services/app_settings.h"
#include "platform/store/store.h"

using namespace convoy;

namespace game {

namespace {

constexpr std::string_view kStartLoad = "LoadSceneOnStart";

bool shown(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }

void show(const Ref<GameObject>& o, bool on) {
    if (o) o->setActive(on);
}

void label(const Ref<Text>& t, std::string_view name, std::string_view state) {
    if (t) t->text = std::string(name) + ": " + std::string(state);
}

}  // namespace

void SettingsPanel::describe(TypeBuilder<SettingsPanel>& t) {
    t.name("SettingsPanel")
        .field("settingsPanel", &SettingsPanel::settingsPanel)
        .field("erasePanel", &SettingsPanel::erasePanel)
        .field("soundText", &SettingsPanel::soundText)
        .field("vibrationText", &SettingsPanel::vibrationText)
        .field("qualityText", &SettingsPanel::qualityText)
        .field("prefsCleaner", &SettingsPanel::prefsCleaner)
        .field("startLoader", &SettingsPanel::startLoader)
        .field("_isStartLoadHeld", &SettingsPanel::_isStartLoadHeld)
        .method("OpenSettings", &SettingsPanel::OpenSettings)
        .method("CloseSettings", &SettingsPanel::CloseSettings)
        .method("ToggleSound", &SettingsPanel::ToggleSound)
        .method("ToggleVibration", &SettingsPanel::ToggleVibration)
        .method("ToggleQuality", &SettingsPanel::ToggleQuality)
        .method("AskErase", &SettingsPanel::AskErase)
        .method("CancelErase", &SettingsPanel::CancelErase)
        .method("ConfirmErase", &SettingsPanel::ConfirmErase);
}

void SettingsPanel::onFrame() {
    if (!Input::instance().keyPressed(Key::Escape)) return;
    if (shown(erasePanel)) CancelErase();
    else if (shown(settingsPanel)) CloseSettings();
}

void SettingsPanel::OpenSettings() {
    ShowStates();
    show(erasePanel, false);
    show(settingsPanel, true);
    holdStartLoad();
}

void SettingsPanel::CloseSettings() {
    show(erasePanel, false);
    show(settingsPanel, false);
    releaseStartLoad();
}

void SettingsPanel::holdStartLoad() {
    SceneLoader* loader = startLoader.get();
    if (!loader || !world().isInvoking(*loader, kStartLoad)) return;
    world().cancelInvoke(*loader, kStartLoad);
    _isStartLoadHeld = true;
}

void SettingsPanel::releaseStartLoad() {
    if (!_isStartLoadHeld) return;
    _isStartLoadHeld = false;
    if (SceneLoader* loader = startLoader.get()) world().invoke(*loader, kStartLoad, loader->loadingWaitTime);
}

void SettingsPanel::ToggleSound() {
    Store& store = Store::current();
    settings::setSoundOn(store, !settings::soundOn(store));
    audio::followSoundSetting();
    ShowStates();
}

void SettingsPanel::ToggleVibration() {
    Store& store = Store::current();
    settings::setVibrationOn(store, !settings::vibrationOn(store));
    ShowStates();
}

void SettingsPanel::ToggleQuality() {
    Store& store = Store::current();
    settings::setQuality(store, settings::quality(store) == settings::Quality::Full ? settings::Quality::BatterySaver
                                                                                    : settings::Quality::Full);
    ShowStates();
}

void SettingsPanel::AskErase() { show(erasePanel, true); }

void SettingsPanel::CancelErase() { show(erasePanel, false); }

void SettingsPanel::ConfirmErase() {
    vox_PrefsCleaner* cleaner = prefsCleaner.get();
    if (!cleaner || !shown(erasePanel)) return;
    cleaner->ConfirmErase();
    cleaner->DeleteAllPrefs();
    audio::followSoundSetting();
    world().loadScene(kMenuScene);
}

void SettingsPanel::ShowStates() {
    const Store& store = Store::current();
    label(soundText, "SOUND", settings::soundOn(store) ? "ON" : "OFF");
    label(vibrationText, "VIBRATION", settings::vibrationOn(store) ? "ON" : "OFF");
    label(qualityText, "QUALITY", settings::quality(store) == settings::Quality::Full ? "FULL" : "BATTERY SAVER");
}

}  // namespace game
