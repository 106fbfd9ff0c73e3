#pragma once
// The way back to the menu from a scene that has no other ("Test Scene"): the back key
// (Escape, the phone's back key) and the on-screen control bound to LoadMenuScene.
#include <string_view>

#include "platform/core/world.h"

namespace game {

// Replaces the scene at once and plays the new one at full speed: a pause's time scale of 0
// would otherwise carry over and freeze it. False (and the clock left as it is) when the
// scene cannot be loaded.
bool loadSceneAtFullSpeed(std::string_view name);

class BackToMenu : public convoy::Component {
public:
    static void describe(convoy::TypeBuilder<BackToMenu>& t);

    // A new press counts, not a held key: the menu does not see the same press again.
    void onFrame() override;
    void LoadMenuScene();  // "Menu Scene", at once, at full speed
};

}  // namespace game
