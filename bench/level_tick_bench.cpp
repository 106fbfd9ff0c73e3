// One frame plus one physics tick of a level: 5 trains of 10 trailers, 200 waiting people.
#include <benchmark/benchmark.h>

#include "game/game_manager.h"
#include "level/passenger.h"
#include "level/point_spawner_manual.h"
#include "platform/core/contact.h"
#include "platform/core/world.h"
#include "platform/store/store.h"
#include "screens/ui_manager.h"
#include "train/player_actions.h"
#include "train/trailer_actions.h"

using namespace convoy;
using namespace game;

static void BM_LevelTick(benchmark::State& state) {
    auto store = Store::inMemory();
    Store::setCurrent(store.get());
    World w;
    w.registerScene("Bench Level", [](World& w) {
        GameObject& tmpl = w.createTemplate("Trailer");
        auto& unit = tmpl.addComponent<TrailerActions>();
        for (int k = 0; k < 4; ++k) {
            unit.seats.add(w.create("Seat", &tmpl).ref());
            unit.passengers.add({});
        }
        const char* tags[] = {"Player", "William", "Ashley", "Joshua", "Madison"};
        for (int c = 0; c < 5; ++c) {
            GameObject& car = w.create(std::string("Car") + tags[c]);
            car.setTag(tags[c]);
            auto& pa = car.addComponent<PlayerActions>();
            for (int k = 0; k < 4; ++k) pa.Seats.add(w.create("CarSeat", &car).ref());
            pa._trailerPrefab = TemplateRef{tmpl.ref(), "Trailer"};
        }
        w.create("GameManager").addComponent<GameManager>();
        w.create("UI").addComponent<UIManager>();
        w.create("Points").addComponent<PointSpawnerManual>();
        for (int i = 0; i < 200; ++i) {
            GameObject& p = w.create("Person");
            p.setTag("Person");
            p.transform().setPosition({float(i % 20), 0, float(i / 20)});
            p.addComponent<Passenger>().isMoving = true;
        }
    });
    w.loadScene("Bench Level");
    GameManager::instance->setIsPlaying(true);
    // Board 44 passengers per car: 10 trailers each.
    std::vector<PlayerActions*> cars;
    for (const char* name : {"CarPlayer", "CarWilliam", "CarAshley", "CarJoshua", "CarMadison"})
        cars.push_back(w.find(name)->getComponent<PlayerActions>());
    for (PlayerActions* pa : cars) {
        for (int i = 0; i < 44; ++i) {
            GameObject& rider = w.create("Rider");
            rider.setTag("Person");
            rider.addComponent<Passenger>();
            Contact c;
            c.other = rider.ref();
            pa->GetPassenger(c.other);
        }
    }
    for (int i = 0; i < 20; ++i) w.frame(0.02f);
    for (PlayerActions* pa : cars)
        if (pa->TrailerParts.count() != 10) state.SkipWithError("train not built");
    float z = 0;
    for (auto _ : state) {
        z += 0.1f;
        for (PlayerActions* pa : cars) pa->transform().setPosition({0, 0, z});
        w.frame(0.02f);
    }
    Store::setCurrent(nullptr);
}
BENCHMARK(BM_LevelTick)->Unit(benchmark::kMicrosecond);
