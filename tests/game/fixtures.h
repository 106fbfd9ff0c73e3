#pragma once
// Small code-built scenes shared by the game's behaviour tests. Cars, people, trailers and
// points carry real colliders and bodies: contacts come from the physics world, which
// steps inside World::frame, and tests move cars by writing their positions.
#include <memory>
#include <string>

#include "game/game_manager.h"
#include "platform/audio/audio.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/store/store.h"

namespace gametest {

// A fresh in-memory store made current for one test.
struct FreshStore {
    std::unique_ptr<convoy::Store> store = convoy::Store::inMemory();
    FreshStore() { convoy::Store::setCurrent(store.get()); }
    ~FreshStore() { convoy::Store::setCurrent(nullptr); }
};

// Sound clips come from the repository's assets (tests run in the build folder).
struct ShippedSounds {
    ShippedSounds() { convoy::audio::setAssetsDir(CONVOY_SOURCE_DIR "/assets"); }
    ~ShippedSounds() { convoy::audio::setAssetsDir(""); }
};

// A car body as the driving code moves it: positions written directly, so kinematic.
inline void makeCarBody(convoy::GameObject& car) {
    auto& rb = car.addComponent<convoy::Rigidbody>();
    rb.isKinematic = true;
    rb.useGravity = false;
    car.addComponent<convoy::BoxCollider>().size = {1, 1, 1};
}

// Five cars tagged as the game manager expects, rivals named as the level names them.
// The player's car stands at the origin, the rivals far apart along x (100, 200, ...).
// Returns the player's car.
inline convoy::GameObject& addCars(convoy::World& w) {
    convoy::GameObject& player = w.create("PlayerCar");
    player.setTag("Player");
    makeCarBody(player);
    const char* names[] = {"EnemyOne", "EnemyTwo", "EnemyThree", "EnemyFour"};
    const char* tags[] = {"William", "Ashley", "Joshua", "Madison"};
    for (int i = 0; i < 4; ++i) {
        convoy::GameObject& car = w.create(names[i]);
        car.setTag(tags[i]);
        car.transform().setPosition({100.0f * float(i + 1), 0, 0});
        makeCarBody(car);
    }
    return player;
}

// A static box collider (a wall, a ground, a zone when `trigger`).
inline convoy::GameObject& addBox(convoy::World& w, const std::string& name, const std::string& tag, convoy::Vec3 at,
                                  convoy::Vec3 size, bool trigger = false) {
    convoy::GameObject& o = w.create(name);
    o.setTag(tag);
    o.transform().setPosition(at);
    auto& box = o.addComponent<convoy::BoxCollider>();
    box.size = size;
    box.isTrigger = trigger;
    return o;
}

}  // namespace gametest
