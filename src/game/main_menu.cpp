// Menu controls: each replaces the scene at once, without the loading screen. A scene that
// is not there is logged by the engine and the menu stays.
#include "game/main_menu.h"

using namespace convoy;

namespace game {

namespace {
constexpr const char* kMainScene = "Level 1";
constexpr const char* kTestScene = "Test Scene";
}  // namespace

void MainMenu::describe(TypeBuilder<MainMenu>& t) {
    t.name("MainMenu")
        .method("LoadMainScene", &MainMenu::LoadMainScene)
        .opensScene(kMainScene)
        .method("LoadTestScene", &MainMenu::LoadTestScene)
        .opensScene(kTestScene);
}

void MainMenu::LoadMainScene() { world().loadScene(kMainScene); }

void MainMenu::LoadTestScene() { world().loadScene(kTestScene); }

}  // namespace game
