#include "level/background_music.h"

#include "platform/audio/audio.h"
#include "platform/services/app_settings.h"
#include "platform/store/store.h"

using namespace convoy;

namespace game {

void BackgroundMusic::describe(TypeBuilder<BackgroundMusic>& t) { t.name("BackgroundMusic"); }

void BackgroundMusic::onStart() {
    auto* source = getComponent<AudioSource>();
    if (!source || !settings::soundOn(Store::current())) return;
    source->loop = true;
    source->play();
}

}  // namespace game
