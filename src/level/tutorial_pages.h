#pragma once
// The tutorial panel's pages: one instruction per stop, and the last stop may have more
// pages after it, each turned by its own button; all children of the one panel the tutorial
// shows. Shows the page the player is at and closes the panel when its last button is
// pressed (the tutorial itself never hides it). Reads the scene's Tutorial; sits on the panel.
#include "platform/core/world.h"

namespace game {

class TutorialPages : public convoy::Component {
public:
    convoy::List<convoy::Ref<convoy::GameObject>> pages;  // in step order, the last stop's extra pages at the end
    int32_t _pagesTurned = 0;                             // within the stop now shown

    static void describe(convoy::TypeBuilder<TutorialPages>& t);
    void onEnable() override;
    void onFrame() override;

    // Control hooks for the panel's buttons: the next page of the same stop, or (after the
    // tutorial's step hook) the panel closed.
    void TurnPage();
    void ClosePanel();

    // 0 before the first tap, 1 until the passengers step is done, 2 afterwards.
    static int currentPage();
    // The page shown: the stop's first page and the pages turned since.
    int shownPage() const;

private:
    void showPage();
};

}  // namespace game
