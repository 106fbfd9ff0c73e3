#pragma once
// The tutorial level's three stops: how to drive (at the start), how to pick people up (a
// passenger group first comes into view) and where to deliver (the first point opens).
// Each stop freezes the clock and shows the instruction panel; the panel's button resumes.
// Needs the scene's UIManager (its joystick), PointSpawnerManual and GameManager; the only
// thing kept is the store's "Tutorial" = 1 once the level has ended with every step done.
#include <string>

#include "platform/anim/anim.h"
#include "platform/core/world.h"

namespace game {

class Tutorial : public convoy::Component {
public:
    using ObjectRef = convoy::Ref<convoy::GameObject>;
    static inline convoy::Ref<Tutorial> instance;

    ObjectRef mainCamera;  // editor reference only
    ObjectRef tutorialPanel;
    ObjectRef indicatorPanel;  // shown at the last step
    bool isTutorialCompated = false;
    int32_t _tutorialComplateIndex = 0;
    bool isCharacterMoved = false;
    bool isPassengerShow = false;
    bool isAssemblyShow = false;
    bool isLastPointActive = false;
    convoy::Ref<convoy::Animator> tutorialCamAnim;
    convoy::List<ObjectRef> tutorialCams;  // editor references only
    bool isTutorialPanelActive = false;

    static void describe(convoy::TypeBuilder<Tutorial>& t);

    void onCreate() override;
    void onStart() override;
    void onFrame() override;
    void onDestroy() override;

    // Control hooks of the panel's buttons.
    void StartTutorialSteps();
    void CharacterMoveTut();
    void PassengerShowTut();
    void AssemblyShowTut();
    void TutorialPanelActivate();

    // The pointers of the indicator panel go once the end screen's results are up, so they
    // are not drawn over them.
    void HideIndicatorsBehindResults();

    // Shared with the trigger objects: the match screen's joystick shown or hidden.
    static void SetJoystickActive(bool active);
};

}  // namespace game
