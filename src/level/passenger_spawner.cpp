// Passenger spawner: one timed routine per spawner, started on the first frame of play and
// stopped when the level ends. Copies come from the person templates listed in the scene
// data (`_typesOfPassengers`); the random draws per passenger are yaw, template, then the
// offset, in that order, so a seed replays the same crowd.
#include "level/passenger_spawner.h"

#include "game/game_manager.h"
#include "level/passenger.h"
#include "platform/core/trace.h"

using namespace convoy;

namespace game {

void PassengerSpawner::describe(TypeBuilder<PassengerSpawner>& t) {
    t.name("PassengerSpawner")
        .field("_firstSpawnTime", &PassengerSpawner::_firstSpawnTime)
        .field("_nextSpawnDelay", &PassengerSpawner::_nextSpawnDelay)
        .field("_passengerSpawnCount", &PassengerSpawner::_passengerSpawnCount)
        .field("_isAreaSpawner", &PassengerSpawner::_isAreaSpawner)
        .field("_xPositionValue", &PassengerSpawner::_xPositionValue)
        .field("_zPositionValue", &PassengerSpawner::_zPositionValue)
        .field("_isPassengerMoving", &PassengerSpawner::_isPassengerMoving)
        .field("_typesOfPassengers", &PassengerSpawner::_typesOfPassengers)
        .field("_selectedPassenger", &PassengerSpawner::_selectedPassenger)
        .field("isSpawnStarted", &PassengerSpawner::isSpawnStarted);
}

void PassengerSpawner::onFrame() {
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    if (gm->IsPlaying() && !isSpawnStarted) {
        isSpawnStarted = true;
        routine_ = startRoutine(SpawnPassenger());
    }
    if (gm->IsEndOfLevel() && routine_) {
        stopRoutine(routine_);
        routine_ = {};
    }
}

Routine PassengerSpawner::SpawnPassenger() {
    if (_typesOfPassengers.empty()) co_return;
    for (;;) {
        GameManager* gm = GameManager::instance.get();
        if (!gm || gm->IsEndOfLevel()) co_return;
        co_await wait(static_cast<float>(_firstSpawnTime));
        spawnBatch();
        _firstSpawnTime = 1;
        co_await wait(static_cast<float>(_nextSpawnDelay));
    }
}

void PassengerSpawner::spawnBatch() {
    const Vec3 at = transform().position();
    Random& rnd = convoy::random();
    int spawned = 0;
    for (int32_t i = 0; i < _passengerSpawnCount && !_typesOfPassengers.empty(); ++i) {
        const int32_t yaw = rnd.range(0, 360);
        const int32_t index = rnd.range(0, _typesOfPassengers.count());
        _selectedPassenger = _typesOfPassengers[static_cast<size_t>(index)];
        Vec3 p = at;
        if (_isAreaSpawner) {
            p.x += static_cast<float>(rnd.range(-_xPositionValue, _xPositionValue));
            p.z += static_cast<float>(rnd.range(-_zPositionValue, _zPositionValue));
        }
        // A template that is missing from the scene data spawns nobody.
        GameObject* original = _selectedPassenger.root.get();
        if (!original) continue;
        GameObject& copy = world().spawn(*original, p, Quat::fromEuler({0, static_cast<float>(yaw), 0}));
        if (auto* passenger = copy.getComponent<Passenger>()) passenger->isMoving = _isPassengerMoving;
        ++spawned;
    }
    if (spawned > 0) traceEvent("people.spawn").field("spawner", gameObject().name()).field("count", spawned);
}

}  // namespace game
