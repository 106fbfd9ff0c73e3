#pragma once
#include <gtest/gtest.h>

#include "game/fixtures.h"
#include "level/point_spawner_manual.h"
#include "platform/anim/anim.h"
#include "platform/core/trace.h"
#include "train/player_actions.h"
#include "train/trailer_actions.h"

namespace gametest {

// The trailer template: a kinematic trigger box with an animator, four seat markers one
// unit apart along x, four empty slots.
inline convoy::GameObject& makeTrailerTemplate(convoy::World& w) {
    convoy::GameObject& t = w.createTemplate("Trailer");
    auto& rb = t.addComponent<convoy::Rigidbody>();
    rb.isKinematic = true;
    rb.useGravity = false;
    auto& box = t.addComponent<convoy::BoxCollider>();
    box.isTrigger = true;
    box.size = {1, 1, 1};
    t.addComponent<convoy::Animator>();
    auto& unit = t.addComponent<game::TrailerActions>();
    for (int k = 0; k < 4; ++k) {
        convoy::GameObject& seat = w.create("TrailerSeat" + std::to_string(k), &t);
        seat.transform().setLocalPosition({float(k), 1, 0});
        unit.seats.add(seat.ref());
        unit.passengers.add({});
    }
    return t;
}

// A level with five cars, a game manager, a point sequencer and the player's train.
struct TrainLevel : ::testing::Test {
    FreshStore store;
    convoy::World w;
    game::PlayerActions* pa = nullptr;
    convoy::GameObject* car = nullptr;
    int parked = 0;

    void SetUp() override {
        w.registerScene("Train Fixture", [](convoy::World& w) {
            convoy::GameObject& car = addCars(w);
            auto& pa = car.addComponent<game::PlayerActions>();
            for (int k = 0; k < 4; ++k) {
                convoy::GameObject& seat = w.create("CarSeat" + std::to_string(k), &car);
                seat.transform().setLocalPosition({float(k), 2, 0});
                pa.Seats.add(seat.ref());
            }
            convoy::GameObject& tmpl = makeTrailerTemplate(w);
            pa._trailerPrefab = convoy::TemplateRef{tmpl.ref(), "Trailer"};
            w.create("GameManager").addComponent<game::GameManager>();
            w.create("Points").addComponent<game::PointSpawnerManual>();
        });
        ASSERT_TRUE(w.loadScene("Train Fixture"));
        car = w.find("PlayerCar");
        pa = car->getComponent<game::PlayerActions>();
        tick();
    }

    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) w.frame(0.02f);
    }
    // Someone with a trigger collider, parked out of every car's way until boarded.
    convoy::GameObject& person(const std::string& name, const std::string& tag = "Person") {
        convoy::GameObject& p = w.create(name);
        p.setTag(tag);
        // Within seating reach (a seat pulls its passenger at most 100 units per tick).
        p.transform().setPosition({-30.0f - 2.0f * float(parked++), 0, -30});
        auto& sphere = p.addComponent<convoy::SphereCollider>();
        sphere.radius = 0.3f;
        sphere.isTrigger = true;
        return p;
    }
    // Puts the person where the car stands; the next physics step reports the overlap,
    // after that tick's train steps, so the new passenger is seated on the tick after.
    void board(convoy::GameObject& p) {
        p.transform().setPosition(car->transform().position());
        tick();
    }
    game::TrailerActions& trailer(int i) { return *pa->TrailerParts[size_t(i)]->getComponent<game::TrailerActions>(); }
};

}  // namespace gametest
