// Tutorial: the steps are flags; a pause is the time scale at 0 plus the panel, which is
// shown on the frame after a stop was asked for (by this component or a trigger object).
// The panel's button calls StartTutorialSteps and hides the panel through its own binding.
#include "level/tutorial.h"

#include "game/game_manager.h"
#include "game/store_keys.h"
#include "level/point_spawner_manual.h"
#include "level/ui_manager.h"
#include "platform/core/trace.h"
#include "platform/store/store.h"

using namespace convoy;

namespace game {

void Tutorial::describe(TypeBuilder<Tutorial>& t) {
    using T = Tutorial;
    t.name("Tutorial")
        .field("mainCamera", &T::mainCamera)
        .field("tutorialPanel", &T::tutorialPanel)
        .field("indicatorPanel", &T::indicatorPanel)
        .field("isTutorialCompated", &T::isTutorialCompated)
        .field("_tutorialComplateIndex", &T::_tutorialComplateIndex)
        .field("isCharacterMoved", &T::isCharacterMoved)
        .field("isPassengerShow", &T::isPassengerShow)
        .field("isAssemblyShow", &T::isAssemblyShow)
        .field("isLastPointActive", &T::isLastPointActive)
        .field("tutorialCamAnim", &T::tutorialCamAnim)
        .field("tutorialCams", &T::tutorialCams)
        .field("isTutorialPanelActive", &T::isTutorialPanelActive)
        .method("StartTutorialSteps", &T::StartTutorialSteps)
        .method("CharacterMoveTut", &T::CharacterMoveTut)
        .method("PassengerShowTut", &T::PassengerShowTut)
        .method("AssemblyShowTut", &T::AssemblyShowTut)
        .method("TutorialPanelActivate", &T::TutorialPanelActivate);
}

void Tutorial::onCreate() {
    instance = this;
    _tutorialComplateIndex = Store::current().getInt(keys::Tutorial, 0);
    if (GameObject* panel = tutorialPanel.get()) panel->setActive(_tutorialComplateIndex != 1);
}

void Tutorial::onStart() {
    // Play starts frozen behind the first panel.
    if (_tutorialComplateIndex == 0) {
        Time::setTimeScale(0.0f);
        traceEvent("tutorial.stop").field("step", 1);
    }
}

void Tutorial::onDestroy() {
    if (instance.get() == this) instance = nullptr;
}

void Tutorial::SetJoystickActive(bool active) {
    UIManager* ui = UIManager::instance.get();
    if (GameObject* stick = ui ? ui->joystick.get() : nullptr) stick->setActive(active);
}

void Tutorial::onFrame() {
    if (PointSpawnerManual* seq = PointSpawnerManual::instance.get()) isLastPointActive = seq->lastPointActive;

    if (isLastPointActive && !isAssemblyShow) {
        isTutorialPanelActive = true;
        if (Animator* cam = tutorialCamAnim.get()) cam->setTrigger("ShowAssembly");
        SetJoystickActive(false);
        Time::setTimeScale(0.0f);
        isAssemblyShow = true;
        traceEvent("tutorial.stop").field("step", 3).field("camera", "ShowAssembly");
    }

    if (isTutorialPanelActive) TutorialPanelActivate();
    HideIndicatorsBehindResults();

    GameManager* gm = GameManager::instance.get();
    // Held on every frame of the end; written only when the store does not hold it already
    // (an erase during the end brings it back), so the trace is not flooded with rewrites.
    if (gm && gm->IsEndOfLevel() && isTutorialCompated) {
        Store& store = Store::current();
        if (!store.has(keys::Tutorial) || store.getInt(keys::Tutorial) != 1) store.setInt(keys::Tutorial, 1);
    }
}

void Tutorial::HideIndicatorsBehindResults() {
    const UIManager* ui = UIManager::instance.get();
    const GameObject* results = ui ? ui->endLevel.get() : nullptr;
    GameObject* indicators = indicatorPanel.get();
    if (results && indicators && results->activeInHierarchy() && indicators->activeSelf()) indicators->setActive(false);
}

void Tutorial::StartTutorialSteps() {
    if (!isCharacterMoved) {
        isCharacterMoved = true;
        Time::setTimeScale(1.0f);
        traceEvent("tutorial.step").field("done", 1);
        return;
    }
    if (!isPassengerShow) {
        isPassengerShow = true;
        Time::setTimeScale(1.0f);
        traceEvent("tutorial.step").field("done", 2);
        return;
    }
    if (isAssemblyShow) AssemblyShowTut();
    isTutorialCompated = true;
    traceEvent("tutorial.step").field("done", 3).field("assemblyShown", isAssemblyShow);
}

void Tutorial::CharacterMoveTut() {
    isCharacterMoved = true;
    Time::setTimeScale(1.0f);
}

void Tutorial::PassengerShowTut() {
    isPassengerShow = true;
    Time::setTimeScale(1.0f);
}

void Tutorial::AssemblyShowTut() {
    if (GameObject* panel = indicatorPanel.get()) panel->setActive(true);
    Time::setTimeScale(1.0f);
}

void Tutorial::TutorialPanelActivate() {
    SetJoystickActive(true);
    if (GameObject* panel = tutorialPanel.get()) panel->setActive(true);
    isTutorialPanelActive = false;
}

}  // namespace game
