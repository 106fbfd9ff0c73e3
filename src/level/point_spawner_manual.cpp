#include "level/point_spawner_manual.h"

#include "game/game_manager.h"
#include "level/assembly_point.h"
#include "level/level_end.h"
#include "level/tutorial.h"
#include "level/ui_manager.h"
#include "platform/core/trace.h"
#include "platform/ui/ui.h"

using namespace convoy;

namespace game {

void PointSpawnerManual::describe(TypeBuilder<PointSpawnerManual>& t) {
    t.name("PointSpawnerManual")
        .field("points", &PointSpawnerManual::points)
        .field("lastPoint", &PointSpawnerManual::lastPoint)
        .field("lastPointLifeTime", &PointSpawnerManual::lastPointLifeTime)
        .field("isContactForEnding", &PointSpawnerManual::isContactForEnding)
        .field("firstSpawnDelay", &PointSpawnerManual::firstSpawnDelay)
        .field("spawnDelay", &PointSpawnerManual::spawnDelay)
        .field("lifeTime", &PointSpawnerManual::lifeTime)
        .field("timer", &PointSpawnerManual::timer)
        .field("_currentPointCount", &PointSpawnerManual::_currentPointCount)
        .field("EndTimer", &PointSpawnerManual::EndTimer)
        .field("resetTimer", &PointSpawnerManual::resetTimer)
        .field("lastPointActive", &PointSpawnerManual::lastPointActive)
        .field("currentAssemblyPoint", &PointSpawnerManual::currentAssemblyPoint);
}

void PointSpawnerManual::onDestroy() {
    // Cleared only while it still refers to this object, so a spawner created later keeps its
    // registration.
    if (instance.get() == this) instance = nullptr;
}

bool PointSpawnerManual::tutorialGateOpen() const {
    GameManager* gm = GameManager::instance.get();
    // Only the tutorial level waits: there the tutorial's passengers step opens the gate
    // (a tutorial level without its tutorial never opens a point).
    if (!gm || gm->currentScene != kTutorialScene) return true;
    const Tutorial* tut = Tutorial::instance.get();
    return tut && tut->isPassengerShow;
}

void PointSpawnerManual::open(GameObject& point) {
    // The life is set before activation, so the point already carries it when it becomes active.
    // The last point passes through here too and gets the same lifeTime.
    if (auto* ap = point.getComponent<AssemblyPoint>()) ap->destroyTime = lifeTime;
    point.setActive(true);
    currentAssemblyPoint = point.ref();
    traceEvent("point.open").field("name", point.name());
}

// The level ends a fixed time (lifeTime) after the last point opened: the end waits for that
// point's whole life, so the last delivery run is as long as every other point's. Until the
// last point is open, the clock passing lifeTime only closes the current point, and the next
// one opens at spawnDelay. A level whose points are all missing ends lifeTime after the start.
void PointSpawnerManual::CheckLevelEnd() {
    const bool lastIsOpen = (!currentAssemblyPoint.exists() && !lastPoint.exists()) ||
                            currentAssemblyPoint == lastPoint;
    if (lastIsOpen && lifeTime <= timer) endLevel();
}

// The first point opens firstSpawnDelay after the start, each next one spawnDelay after the
// one before, and after them all the last point, spawnDelay after the final one.
void PointSpawnerManual::OpenPointWhenDue() {
    GameManager* gm = GameManager::instance.get();
    const bool tutorial = gm && gm->currentScene == kTutorialScene;
    if (_currentPointCount < points.count()) {
        if (!nextPointDue()) return;
        if (tutorial) lastPointActive = true;
        timer = 0.0f;
        if (GameObject* p = points[static_cast<size_t>(_currentPointCount)].get()) {
            open(*p);
        } else {
            currentAssemblyPoint = nullptr;  // a missing point opens nothing
        }
        ++_currentPointCount;
    } else if (_currentPointCount == points.count() && timer >= spawnDelay) {
        if (tutorial) lastPointActive = true;
        if (UIManager* ui = UIManager::instance.get()) ui->MarkLastPointClock();
        timer = 0.0f;
        if (GameObject* p = lastPoint.get()) open(*p);
        else currentAssemblyPoint = lastPoint;
    }
}

bool PointSpawnerManual::nextPointDue() {
    if (firstSpawnDelay != 0.0f && timer >= firstSpawnDelay) {
        firstSpawnDelay = 0.0f;
        return true;
    }
    return firstSpawnDelay == 0.0f && timer >= spawnDelay;
}

void PointSpawnerManual::onFrame() {
    if (!tutorialGateOpen()) return;
    CheckLevelEnd();
    // The point clock runs only while the level is played.
    if (GameManager* gm = GameManager::instance.get(); gm && gm->IsPlaying()) {
        timer += Time::deltaTime();
        OpenPointWhenDue();
    }
    if (UIManager* ui = UIManager::instance.get())
        ui->PointLifeTimerBehaviour(timer >= firstSpawnDelay && timer < lifeTime);
}

}  // namespace game
