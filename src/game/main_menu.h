#pragma once
// The menu's two direct loads, bound to its controls.
#include "platform/core/world.h"

namespace game {

class MainMenu : public convoy::Component {
public:
    static void describe(convoy::TypeBuilder<MainMenu>& t);

    void LoadMainScene();  // "Level 1", at once
    void LoadTestScene();  // "Test Scene", at once
};

}  // namespace game
