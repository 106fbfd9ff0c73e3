#pragma once
// The garage screen: one card per roster car, the money text and the turntable. Each frame
// it shows what the cars' flags allow (an open card's price, a bought card without its take
// button, a select button on every card but the selected one's); which control lies over
// which on a card is the scene's layout, so a locked card's lock button covers the rest.
// Needs the scene's GameManager (money, platform flag) and the Car of every card.
#include "garage/car.h"
#include "platform/core/world.h"
#include "platform/ui/ui.h"

namespace game {

class SelectionUI : public convoy::Component {
public:
    using ObjectRef = convoy::Ref<convoy::GameObject>;
    static inline convoy::Ref<SelectionUI> instance;

    convoy::Ref<convoy::Text> availableMoneyText;
    ObjectRef platform;  // with an Animator ("IsRotate") and an AudioSource
    convoy::List<convoy::Ref<Car>> Cars;
    convoy::List<ObjectRef> LockButtons;
    convoy::List<ObjectRef> LockedTexts;
    convoy::List<ObjectRef> BlackCarImages;
    convoy::List<ObjectRef> TakeButtons;
    convoy::List<ObjectRef> PriceTags;
    convoy::List<ObjectRef> SelectButtons;

    static void describe(convoy::TypeBuilder<SelectionUI>& t);

    void onCreate() override;
    void onFrame() override;
    void onDestroy() override;

    // Control hooks, each bound with its card's car index.
    void TakeACar(int32_t carID);
    void SelectACar(int32_t carID);

    // The turntable to the flag's side, with its sound (restarted if playing).
    void TurnPlatform(bool rotate);

private:
    Car* car(int index) const;
};

}  // namespace game
