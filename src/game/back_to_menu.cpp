#include "game/back_to_menu.h"

#include "game/scene_loader.h"
#include "platform/core/input.h"

using namespace convoy;

namespace game {

void BackToMenu::describe(TypeBuilder<BackToMenu>& t) {
    t.name("BackToMenu").method("LoadMenuScene", &BackToMenu::LoadMenuScene);
}

void BackToMenu::onFrame() {
    if (Input::instance().keyPressed(Key::Escape)) LoadMenuScene();
}

void BackToMenu::LoadMenuScene() { world().loadScene(kMenuScene); }

}  // namespace game
