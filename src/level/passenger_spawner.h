#pragma once
// Brings batches of people onto the map while the level is played: all on the spawner's
// spot, or each at a random whole-unit offset inside a rectangle around it.
#include "platform/core/world.h"

namespace game {

class PassengerSpawner : public convoy::Component {
public:
    int32_t _firstSpawnTime = 15;
    int32_t _nextSpawnDelay = 15;
    int32_t _passengerSpawnCount = 5;
    bool _isAreaSpawner = false;
    int32_t _xPositionValue = 5;
    int32_t _zPositionValue = 5;
    bool _isPassengerMoving = false;
    convoy::List<convoy::TemplateRef> _typesOfPassengers;
    convoy::TemplateRef _selectedPassenger;
    bool isSpawnStarted = false;

    static void describe(convoy::TypeBuilder<PassengerSpawner>& t);

    void onFrame() override;

    convoy::Routine SpawnPassenger();

private:
    void spawnBatch();
    convoy::RoutineHandle routine_;
};

}  // namespace game
