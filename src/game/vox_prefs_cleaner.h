#pragma once
// A hidden control that erases the whole saved progress once its counter has reached ten.
#include "platform/core/world.h"

namespace game {

class vox_PrefsCleaner : public convoy::Component {
public:
    int32_t prefsMenuCounter = 0;
    convoy::Ref<convoy::GameObject> prefsPanel;

    static void describe(convoy::TypeBuilder<vox_PrefsCleaner>& t);

    void onStart() override { prefsMenuCounter = 0; }
    void DeleteAllPrefs();
    // What advances the count: each tap on the hidden control, one step at a time; the
    // settings panel's confirmed question, to ten at once.
    void CountPrefsMenu() { ++prefsMenuCounter; }
    void ConfirmErase() { prefsMenuCounter = 10; }
};

}  // namespace game
