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

bool loadSceneAtFullSpeed(std::string_view name) {
    if (!World::current().loadScene(name)) return false;
    Time::setTimeScale(1.0f);
    return true;
}

void BackToMenu::LoadMenuScene() { loadSceneAtFullSpeed(kMenuScene); }

}  // namespace game
