#pragma once
// The garage screen: one card per roster car, the money text and the turntable. Each frame
// it shows what the cars' flags allow (an open card's price, a bought card without its take
// button, a select button on every card but the selected one's); which control lies over
// which on a card is the scene's layout, so a locked card's lock button covers the rest.
// Needs the scene's GameManager (money, platform flag) and the Car of every card.
#include <vector>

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

    // An open card not bought yet: its buy button in the scene's colour when the money
    // covers the price, greyed with the price in red when it does not.
    void ShowWhatIsAffordable();
    static bool affordable(int32_t money, int32_t price) { return money >= price; }
    static constexpr convoy::Color kUnaffordableButton{0.62f, 0.64f, 0.68f, 1.0f};
    static constexpr convoy::Color kUnaffordablePrice{0.85f, 0.12f, 0.1f, 1.0f};

private:
    Car* car(int index) const;
    // Per card, the buy button's picture and the price text with their colours in the scene.
    std::vector<convoy::Ref<convoy::Image>> buyImages_;
    std::vector<convoy::Ref<convoy::Text>> priceTexts_;
    std::vector<convoy::Color> buyColours_, priceColours_;
};

}  // namespace game
