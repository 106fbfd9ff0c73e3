#include "level/start_control.h"

#include "game/game_manager.h"

namespace game {

void StartControl::onFrame() {
    GameManager* gm = GameManager::instance.get();
    if (gm && (gm->IsPlaying() || gm->IsEndOfLevel())) gameObject().setActive(false);
}

void StartControl::describe(convoy::TypeBuilder<StartControl>& t) { t.name("StartControl"); }

}  // namespace game
