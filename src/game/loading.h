#pragma once
// The loading screen that carries the game from one scene to the next during play. It is
// the built-in resource "Loading" (assets/resources/Loading.json): a canvas with this
// component, a backdrop, the progress text and an optional picture. The first LoadLevel
// spawns it and keeps it across scene loads; later ones show the same object again. While
// it is shown its backdrop takes every tap (a button with no calls), so the controls of
// the scene being left cannot start a second change.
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

    // Loads the scene named `levelAdi` behind the loading screen.
    static void LoadLevel(const std::string& levelAdi);
    // The one loading screen, once the first LoadLevel has made it.
    static Loading* current() { return instance.get(); }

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
