#pragma once
// The way back to the menu from a scene that has no other ("Test Scene"): the back key
// (Escape, the phone's back key) and the on-screen control bound to LoadMenuScene.
#include "platform/core/world.h"

namespace game {

class BackToMenu : public convoy::Component {
public:
    static void describe(convoy::TypeBuilder<BackToMenu>& t);

    // A new press counts, not a held key: the menu does not see the same press again.
    void onFrame() override;
    void LoadMenuScene();  // "Menu Scene", at once
};

}  // namespace game
