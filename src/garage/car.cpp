// Car: reads its flags from the store when the scene's objects all exist; the purchase is
// the only step that touches money. The car's key and the money go to the store as one
// batch, so a kill can never leave the car bought for free or the money gone for nothing.
#include "garage/car.h"

#include "game/game_manager.h"
#include "game/store_keys.h"
#include "garage/selection_ui.h"
#include "platform/core/trace.h"
#include "platform/store/store.h"

using namespace convoy;

namespace game {

void Car::describe(TypeBuilder<Car>& t) {
    t.name("Car")
        .field("_carID", &Car::_carID)
        .field("_carPrice", &Car::_carPrice)
        .field("_isCarOpened", &Car::_isCarOpened)
        .field("_isCarTaken", &Car::_isCarTaken)
        .field("_isCarSelected", &Car::_isCarSelected)
        .method("OpenACar", &Car::OpenACar)
        .method("TakeACar", &Car::TakeACar)
        .method("SelectACar", &Car::SelectACar)
        .method("UnselectACar", &Car::UnselectACar);
}

void Car::onCreate() {
    // The editor's price goes through the property too: a negative price would pay the
    // player for taking the car.
    setCarPrice(_carPrice);
    Store& store = Store::current();
    if (CarID() == 0 && !store.has(keys::carSelected(0))) {
        store.setInt(keys::carSelected(0), 1);
        _isCarSelected = true;
    }
}

bool Car::inRoster() const {
    const SelectionUI* screen = SelectionUI::instance.get();
    return screen && CarID() >= 0 && CarID() < screen->Cars.count();
}

void Car::onStart() {
    // Outside the roster (or without a screen) the editor's flags stay.
    if (!inRoster()) return;
    const Store& store = Store::current();
    setIsCarOpened(store.getInt(keys::carLocks(CarID())) == 1);
    if (store.getInt(keys::carBought(CarID())) == 1) _isCarTaken = true;  // no purchase, no money
    setIsCarSelected(store.getInt(keys::carSelected(CarID())) == 1);
}

void Car::setIsCarTaken(bool v) {
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    // A bought car is never charged twice, even by two taps landing on one frame before the
    // screen hides the take button, or by a press in the scene's first frame, which comes
    // before the cars read their flags (onStart): the saved key decides.
    if (_isCarTaken && v) return;
    if (v && inRoster() && Store::current().getInt(keys::carBought(CarID())) == 1) return;
    const int32_t money = gm->AvailableMoney();
    if (money < CarPrice()) return;
    const int32_t left = money - CarPrice();
    StoreBatch purchase;
    purchase.setInt(keys::carBought(CarID()), 1).setInt(keys::AvailableMoney, left);
    Store::current().commit(purchase);
    _isCarTaken = v;
    gm->_availableMoney = left;  // already stored with the car's key
    traceEvent("garage.buy").field("car", CarID()).field("price", CarPrice()).field("money", left);
}

void Car::OpenACar() { setIsCarOpened(true); }

void Car::TakeACar() { setIsCarTaken(true); }

void Car::storeSelected(int32_t value) { Store::current().setInt(keys::carSelected(CarID()), value); }

void Car::SelectACar() {
    setIsCarSelected(true);
    storeSelected(1);
}

void Car::UnselectACar() {
    setIsCarSelected(false);
    storeSelected(0);
}

}  // namespace game
