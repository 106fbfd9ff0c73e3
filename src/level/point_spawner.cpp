// Random point sequencer. Its routine starts on the first frame of play (once); the last
// point's first car contact (AssemblyPoint copies it into isContactForEnding) starts the
// end countdown. Points are placed at whole-unit world x and z inside the square
// -_xPositionValue .. _xPositionValue - 1 by -_zPositionValue .. _zPositionValue - 1, at the
// spawner's height plus _yPositionValue, upright: our point templates are built lying flat.
// A last point whose life runs out before any car reached it ends the level at once, so a
// level cannot hang with nothing left to deliver to.
#include "level/point_spawner.h"

#include "game/game_manager.h"
#include "level/assembly_point.h"
#include "level/level_end.h"
#include "platform/core/trace.h"

using namespace convoy;

namespace game {

void PointSpawner::describe(TypeBuilder<PointSpawner>& t) {
    t.name("PointSpawner")
        .field("_spawner", &PointSpawner::_spawner)
        .field("_pointCount", &PointSpawner::_pointCount)
        .field("_xPositionValue", &PointSpawner::_xPositionValue)
        .field("_zPositionValue", &PointSpawner::_zPositionValue)
        .field("_yPositionValue", &PointSpawner::_yPositionValue)
        .field("_firstSpawn", &PointSpawner::_firstSpawn)
        .field("_spawnDelay", &PointSpawner::_spawnDelay)
        .field("_lifeTime", &PointSpawner::_lifeTime)
        .field("_assemblyPoint", &PointSpawner::_assemblyPoint)
        .field("_lastAssemblyPoint", &PointSpawner::_lastAssemblyPoint)
        .field("_lastPointLifeTime", &PointSpawner::_lastPointLifeTime)
        .field("currentAssemblyPoint", &PointSpawner::currentAssemblyPoint)
        .field("_currentPointCount", &PointSpawner::_currentPointCount)
        .field("_endTimer", &PointSpawner::_endTimer)
        .field("isContactForEnding", &PointSpawner::isContactForEnding);
}

void PointSpawner::onDestroy() {
    if (instance.get() == this) instance = nullptr;
}

void PointSpawner::onFrame() {
    GameManager* gm = GameManager::instance.get();
    if (gm && gm->IsPlaying() && !routineStarted_) {
        routineStarted_ = true;
        startRoutine(SpawnAssemblyPoint());
    }
    if (_currentPointCount != _pointCount) return;
    if (lastPlaced_ && !isContactForEnding && !currentAssemblyPoint.exists()) {
        // Nobody reached the last point in its life: the countdown has nothing left to wait for.
        isContactForEnding = true;
        _endTimer = _lastPointLifeTime;
    }
    if (!isContactForEnding) return;
    _endTimer += Time::deltaTime();
    if (_lastPointLifeTime <= _endTimer) {
        endLevel();
        _endTimer = _lastPointLifeTime;
    }
}

Routine PointSpawner::SpawnAssemblyPoint() {
    GameManager* gm = GameManager::instance.get();
    if (!gm || !gm->IsPlaying()) co_return;
    while (_currentPointCount < _pointCount) {
        co_await wait(static_cast<float>(_firstSpawn));
        Random& rnd = convoy::random();
        const int32_t x = rnd.range(-_xPositionValue, _xPositionValue);
        const int32_t z = rnd.range(-_zPositionValue, _zPositionValue);
        const bool last = _pointCount == _currentPointCount + 1;
        float life = _lifeTime;
        if (last) {
            _assemblyPoint = _lastAssemblyPoint;
            life = _lastPointLifeTime;
        }
        if (GameObject* original = _assemblyPoint.root.get()) {
            if (auto* ap = original->getComponent<AssemblyPoint>()) ap->destroyTime = life;
            const float y = transform().position().y + _yPositionValue;
            GameObject& copy = world().spawn(*original, {static_cast<float>(x), y, static_cast<float>(z)}, Quat{});
            currentAssemblyPoint = copy.ref();
            traceEvent("point.open").field("name", copy.name());
        } else {
            currentAssemblyPoint = nullptr;  // a missing template places nothing
        }
        lastPlaced_ = last;
        _firstSpawn = 1;
        ++_currentPointCount;
        co_await wait(static_cast<float>(_spawnDelay));
    }
}

}  // namespace game
