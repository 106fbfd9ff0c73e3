// TutorialPages: the page follows the tutorial's step flags on every frame the panel is up
// (frame ticks run while the clock is frozen).
#include "level/tutorial_pages.h"

#include <algorithm>

#include "level/tutorial.h"

using namespace convoy;

namespace game {

void TutorialPages::describe(TypeBuilder<TutorialPages>& t) {
    t.name("TutorialPages")
        .field("pages", &TutorialPages::pages)
        .field("_pagesTurned", &TutorialPages::_pagesTurned)
        .method("TurnPage", &TutorialPages::TurnPage)
        .method("ClosePanel", &TutorialPages::ClosePanel);
}

int TutorialPages::currentPage() {
    const Tutorial* tut = Tutorial::instance.get();
    if (!tut || !tut->isCharacterMoved) return 0;
    return tut->isPassengerShow ? 2 : 1;
}

int TutorialPages::shownPage() const { return std::min(currentPage() + _pagesTurned, pages.count() - 1); }

void TutorialPages::showPage() {
    const int page = shownPage();
    for (int i = 0; i < pages.count(); ++i) {
        GameObject* p = pages[static_cast<size_t>(i)].get();
        if (p && p->activeSelf() != (i == page)) p->setActive(i == page);
    }
}

void TutorialPages::onEnable() { showPage(); }
void TutorialPages::onFrame() { showPage(); }

void TutorialPages::TurnPage() {
    if (shownPage() + 1 < pages.count()) ++_pagesTurned;
    showPage();
}

void TutorialPages::ClosePanel() {
    _pagesTurned = 0;
    gameObject().setActive(false);
}

}  // namespace game
