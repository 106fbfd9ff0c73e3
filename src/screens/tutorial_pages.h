#pragma once
// The tutorial panel's pages: one instruction per stop, all children of the one panel the
// tutorial shows. Shows the page of the step the player is at (driving, passengers,
// assembly point) and closes the panel when its button is pressed (the tutorial itself
// never hides it). Reads the scene's Tutorial; sits on the panel.
#include "platform/core/world.h"

namespace game {

class TutorialPages : public convoy::Component {
public:
    convoy::List<convoy::Ref<convoy::GameObject>> pages;  // in step order

    static void describe(convoy::TypeBuilder<TutorialPages>& t);
    void onEnable() override;
    void onFrame() override;

    // Control hook for the panel's button, after the tutorial's step hook.
    void ClosePanel();

    // 0 before the first tap, 1 until the passengers step is done, 2 afterwards.
    static int currentPage();

private:
    void showPage();
};

}  // namespace game
