// Menu controls: each replaces the scene at once, without the loading screen. A scene that
// is not there is logged by the engine and the menu stays.
#include "game/main_menu.h"

using namespace convoy;

namespace game {

void MainMenu::describe(TypeBuilder<MainMenu>& t) {
    t.name("MainMenu")
        .method("LoadMainScene", &MainMenu::LoadMainScene)
        .method("LoadTestScene", &MainMenu::LoadTestScene);
}

void MainMenu::LoadMainScene() { world().loadScene("Level 1"); }

void MainMenu::LoadTestScene() { world().loadScene("Test Scene"); }

}  // namespace game
