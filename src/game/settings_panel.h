#pragma once
// The menu's settings panel: sound, vibration and drawing quality (store keys the engine
// reads), and the erase of all progress behind a second, confirming control. While the panel
// is open the menu's start-up load waits; closing it gives the menu its whole wait again.
#include "platform/core/world.h"
#include "platform/ui/ui.h"

namespace game {

class SceneLoader;
class vox_PrefsCleaner;

class SettingsPanel : public convoy::Component {
public:
    convoy::Ref<convoy::GameObject> settingsPanel;
    convoy::Ref<convoy::GameObject> erasePanel;  // "Erase all progress? YES / NO"
    convoy::Ref<convoy::Text> soundText;
    convoy::Ref<convoy::Text> vibrationText;
    convoy::Ref<convoy::Text> qualityText;
    convoy::Ref<vox_PrefsCleaner> prefsCleaner;
    convoy::Ref<SceneLoader> startLoader;  // the menu's start-up load
    bool _isStartLoadHeld = false;

    static void describe(convoy::TypeBuilder<SettingsPanel>& t);

    // The back key closes the confirmation first, then the panel.
    void onFrame() override;

    void OpenSettings();
    void CloseSettings();
    void ToggleSound();  // heard at once
    void ToggleVibration();
    void ToggleQuality();
    void AskErase();
    void CancelErase();
    // Only while the question is shown: raises the cleaner's count to ten and erases, then
    // opens a fresh menu, whose start-up load reads the erased progress (the tutorial next).
    void ConfirmErase();
    // Each control's label names its current state ("SOUND: ON").
    void ShowStates();

private:
    void holdStartLoad();
    void releaseStartLoad();
};

}  // namespace game
