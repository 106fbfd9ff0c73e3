#pragma once
// The random point sequencer: places copies of a point template at random spots of a square,
// one after another, the last one from the last-point template; the level ends a fixed time
// after a car first reaches the last point.
#include "platform/core/world.h"

namespace game {

class PointSpawner : public convoy::Component {
public:
    static inline convoy::Ref<PointSpawner> instance;

    convoy::Ref<convoy::GameObject> _spawner;
    int32_t _pointCount = 5;
    int32_t _xPositionValue = 5;
    int32_t _zPositionValue = 5;
    float _yPositionValue = 5.0f;
    int32_t _firstSpawn = 15;
    int32_t _spawnDelay = 15;
    float _lifeTime = 10.0f;
    convoy::TemplateRef _assemblyPoint;
    convoy::TemplateRef _lastAssemblyPoint;
    float _lastPointLifeTime = 30.0f;
    convoy::Ref<convoy::GameObject> currentAssemblyPoint;
    int32_t _currentPointCount = 0;
    float _endTimer = 0.0f;
    bool isContactForEnding = false;

    static void describe(convoy::TypeBuilder<PointSpawner>& t);

    float LastPointLifeTime() const { return _lastPointLifeTime; }
    float EndTimer() const { return _endTimer; }

    void onCreate() override { instance = this; }
    void onStart() override { _spawner = gameObject().ref(); }
    void onFrame() override;
    void onDestroy() override;

    convoy::Routine SpawnAssemblyPoint();

private:
    bool routineStarted_ = false;
    // The last point is on the map (it has been placed and not yet destroyed).
    bool lastPlaced_ = false;
};

}  // namespace game
