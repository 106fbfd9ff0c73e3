#pragma once
// The scene loader of the start scene (which first scene to open, two seconds in) and of
// the garage (its back control returns to the level the garage was opened from).
#include <string>

#include "platform/core/world.h"

namespace game {

inline constexpr std::string_view kMenuScene = "Menu Scene";

class SceneLoader : public convoy::Component {
public:
    int32_t _currentLevel = 1;
    int32_t _tutorialComplateIndex = 0;
    float loadingWaitTime = 2;
    std::string _currentScene;  // the scene active when this was created

    static void describe(convoy::TypeBuilder<SceneLoader>& t);

    void onCreate() override;

    void LoadSceneOnStart();
    // The garage's back control.
    void LoadSceneOnShop();
};

}  // namespace game
