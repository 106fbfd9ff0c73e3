// TutorialPages: the page follows the tutorial's step flags on every frame the panel is up
// (frame ticks run while the clock is frozen).
#include "screens/tutorial_pages.h"

#include "screens/tutorial.h"

using namespace convoy;

namespace game {

void TutorialPages::describe(TypeBuilder<TutorialPages>& t) {
    t.name("TutorialPages").field("pages", &TutorialPages::pages).method("ClosePanel", &TutorialPages::ClosePanel);
}

int TutorialPages::currentPage() {
    const Tutorial* tut = Tutorial::instance.get();
    if (!tut || !tut->isCharacterMoved) return 0;
    return tut->isPassengerShow ? 2 : 1;
}

void TutorialPages::showPage() {
    const int page = currentPage();
    for (int i = 0; i < pages.count(); ++i) {
        GameObject* p = pages[static_cast<size_t>(i)].get();
        if (p && p->activeSelf() != (i == page)) p->setActive(i == page);
    }
}

void TutorialPages::onEnable() { showPage(); }
void TutorialPages::onFrame() { showPage(); }

void TutorialPages::ClosePanel() { gameObject().setActive(false); }

}  // namespace game
