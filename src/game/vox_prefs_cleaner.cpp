#include "game/vox_prefs_cleaner.h"

#include "platform/store/store.h"

namespace game {

void vox_PrefsCleaner::describe(convoy::TypeBuilder<vox_PrefsCleaner>& t) {
    t.name("vox_PrefsCleaner")
        .field("prefsMenuCounter", &vox_PrefsCleaner::prefsMenuCounter)
        .field("prefsPanel", &vox_PrefsCleaner::prefsPanel)
        .method("DeleteAllPrefs", &vox_PrefsCleaner::DeleteAllPrefs)
        .method("CountPrefsMenu", &vox_PrefsCleaner::CountPrefsMenu)
        .method("ConfirmErase", &vox_PrefsCleaner::ConfirmErase);
}

void vox_PrefsCleaner::DeleteAllPrefs() {
    if (prefsMenuCounter > 9) {
        convoy::Store::current().eraseAll();
        // Another erase then takes ten fresh counts.
        prefsMenuCounter = 0;
    }
}

}  // namespace game
