#include "game/register_game.h"

#include "game/game_manager.h"
#include "game/vox_prefs_cleaner.h"

namespace game {

void registerGameTypes() {
    auto& r = convoy::TypeRegistry::instance();
    r.add<GameManager>();
    r.add<vox_PrefsCleaner>();
}

}  // namespace game
