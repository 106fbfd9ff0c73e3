#include "game/register_game.h"

#include "game/back_to_menu.h"
#include "game/game_manager.h"
#include "game/loading.h"
#include "game/main_menu.h"
#include "game/scene_loader.h"
#include "game/sdk_init.h"
#include "game/settings_panel.h"
#include "game/vox_prefs_cleaner.h"

namespace game {

void registerGameTypes() {
    auto& r = convoy::TypeRegistry::instance();
    r.add<GameManager>();
    r.add<vox_PrefsCleaner>();
    r.add<SceneLoader>();
    r.add<Loading>();
    r.add<MainMenu>();
    r.add<SDKinit>();
    r.add<SettingsPanel>();
    r.add<BackToMenu>();
}

}  // namespace game
