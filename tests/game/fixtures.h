#pragma once
// Small code-built scenes shared by the game's behaviour tests.
#include <string>

#include "game/game_manager.h"
#include "platform/core/contact.h"
#include "platform/core/world.h"
#include "platform/store/store.h"

namespace gametest {

// A fresh in-memory store made current for one test.
struct FreshStore {
    std::unique_ptr<convoy::Store> store = convoy::Store::inMemory();
    FreshStore() { convoy::Store::setCurrent(store.get()); }
    ~FreshStore() { convoy::Store::setCurrent(nullptr); }
};

inline convoy::Contact contactWith(convoy::GameObject& other) {
    convoy::Contact c;
    c.other = other.ref();
    return c;
}

// Five cars tagged as the game manager expects, rivals named as the level names them.
// Returns the player's car.
inline convoy::GameObject& addCars(convoy::World& w) {
    convoy::GameObject& player = w.create("PlayerCar");
    player.setTag("Player");
    const char* names[] = {"EnemyOne", "EnemyTwo", "EnemyThree", "EnemyFour"};
    const char* tags[] = {"William", "Ashley", "Joshua", "Madison"};
    for (int i = 0; i < 4; ++i) w.create(names[i]).setTag(tags[i]);
    return player;
}

}  // namespace gametest
