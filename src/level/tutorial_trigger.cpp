// TutorialTrigger: stops play once per group, and only until the passengers step is done.
#include "level/tutorial_trigger.h"

#include "level/tutorial.h"
#include "platform/anim/anim.h"
#include "platform/core/trace.h"

using namespace convoy;

namespace game {

void TutorialTrigger::describe(TypeBuilder<TutorialTrigger>& t) {
    t.name("TutorialTrigger").field("isGroupWatched", &TutorialTrigger::isGroupWatched);
}

void TutorialTrigger::onBecameVisible() {
    Tutorial* tut = Tutorial::instance.get();
    if (isGroupWatched || !tut || tut->isPassengerShow) return;
    tut->isTutorialPanelActive = true;
    if (Animator* cam = tut->tutorialCamAnim.get()) cam->setTrigger(gameObject().name());
    Time::setTimeScale(0.0f);
    Tutorial::SetJoystickActive(false);
    isGroupWatched = true;
    traceEvent("tutorial.stop").field("step", 2).field("camera", gameObject().name());
}

}  // namespace game
