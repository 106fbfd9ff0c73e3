// Start-up and garage scene flow. Reads "Tutorial", "CurrentLevel" and "MarketLevel" from the
// saved progress; the start-up load switches scenes as soon as it is read (no loading
// screen), the garage's return goes through the loading screen.
#include "game/scene_loader.h"

#include "game/game_manager.h"
#include "game/loading.h"
#include "game/store_keys.h"
#include "platform/services/analytics.h"
#include "platform/store/store.h"

using namespace convoy;

namespace game {

void SceneLoader::describe(TypeBuilder<SceneLoader>& t) {
    t.name("SceneLoader")
        .field("_currentLevel", &SceneLoader::_currentLevel)
        .field("_tutorialComplateIndex", &SceneLoader::_tutorialComplateIndex)
        .field("loadingWaitTime", &SceneLoader::loadingWaitTime)
        .field("_currentScene", &SceneLoader::_currentScene)
        .method("LoadSceneOnStart", &SceneLoader::LoadSceneOnStart)
        .method("LoadSceneOnShop", &SceneLoader::LoadSceneOnShop)
        .needsResource(std::string(kLoadingResource));
}

void SceneLoader::onCreate() {
    Store& store = Store::current();
    _tutorialComplateIndex = store.getInt(keys::Tutorial, 0);
    analytics::Analytics::current().initialise();
    _currentScene = world().sceneName();
    _currentLevel = store.has(keys::CurrentLevel) ? store.getInt(keys::CurrentLevel) : 1;
    invoke("LoadSceneOnStart", loadingWaitTime);
}

void SceneLoader::LoadSceneOnStart() {
    if (_currentScene != kMenuScene) return;
    if (_tutorialComplateIndex == 1) world().loadSceneAsync("Level " + std::to_string(_currentLevel));
    else world().loadSceneAsync(kTutorialScene);
}

void SceneLoader::LoadSceneOnShop() {
    if (_currentScene != kCarSelectScene) return;
    Loading::LoadLevel(Store::current().getString(keys::MarketLevel));
}

}  // namespace game
