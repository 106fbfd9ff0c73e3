#pragma once
// The loading screen that carries the game from one scene to the next during play. It is
// the built-in resource "Loading" (assets/resources/Loading.json): a canvas with this
// component, a backdrop, the progress text and an optional picture. The first LoadLevel
// spawns it and keeps it across scene loads; later ones show the same object again. While
// it is shown its backdrop takes every tap (a button with no calls), so the controls of
// the scene being left cannot start a second change. It fades on real time: a pause cannot
// stop it half-way under a screen that would take the tap meant to resume.
#include <memory>
#include <string>

#include "platform/core/world.h"
#include "platform/ui/ui.h"

namespace game {

inline constexpr std::string_view kLoadingResource = "Loading";

class Loading : public convoy::Component {
public:
    convoy::Ref<convoy::Image> panel;
    convoy::Ref<convoy::Text> yazi;
    convoy::Ref<convoy::Image> loadingSprites;  // may be empty
    bool yuklemeBittiMi = false;
    float animasyonHizi = 1.25f;

    static void describe(convoy::TypeBuilder<Loading>& t);

    // Loads the scene named `levelAdi` behind the loading screen; the load, to watch.
    static std::shared_ptr<const convoy::AsyncSceneLoad> LoadLevel(const std::string& levelAdi);
    // The one loading screen, once the first LoadLevel has made it.
    static Loading* current() { return instance.get(); }
    // The screen is up, fading in or out, over whatever scene is below it.
    static bool isShown();

    void onCreate() override;
    void onFrame() override;
    void onDestroy() override;

    const convoy::AsyncSceneLoad* load() const { return loadingIslemi.get(); }

private:
    static inline convoy::Ref<Loading> instance;
    std::shared_ptr<convoy::AsyncSceneLoad> loadingIslemi;
    std::string text_;  // the progress text last written, so unchanged frames write nothing

    void hide();
};

}  // namespace game
