#pragma once
// One car of the garage roster: its index, its price and the three flags open, bought and
// selected, kept in the saved progress under "CarLocks" + id, "Car" + id and
// "Car" + id + "Selected". Loaded once when the garage opens (after every object of the
// scene exists, as it needs the selection screen's roster), stored as they change.
// A purchase takes the price from the game manager's money and stores the car's key and
// the new money together, in one batch of the store.
#include <string>

#include "platform/core/world.h"

namespace game {

class Car : public convoy::Component {
public:
    int32_t _carID = 0;
    int32_t _carPrice = 0;
    bool _isCarOpened = false;
    bool _isCarTaken = false;
    bool _isCarSelected = false;

    static void describe(convoy::TypeBuilder<Car>& t);

    void onCreate() override;
    void onStart() override;

    // --- properties ---
    int32_t CarID() const { return _carID; }
    int32_t CarPrice() const { return _carPrice; }
    void setCarPrice(int32_t price) { _carPrice = price < 0 ? 0 : price; }
    bool IsCarOpened() const { return _isCarOpened; }
    void setIsCarOpened(bool v) { _isCarOpened = v; }
    bool IsCarTaken() const { return _isCarTaken; }
    // Setting it is a purchase: done only when the money covers the price. A car already
    // bought is not charged again.
    void setIsCarTaken(bool v);
    bool IsCarSelected() const { return _isCarSelected; }
    void setIsCarSelected(bool v) { _isCarSelected = v; }

    // Control hooks.
    void OpenACar();
    void TakeACar();
    void SelectACar();
    void UnselectACar();

    // True when the id is a place of the selection screen's roster.
    bool inRoster() const;

private:
    void storeSelected(int32_t value);
};

}  // namespace game
