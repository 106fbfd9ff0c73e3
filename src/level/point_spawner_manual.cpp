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
    if (auto* ap = point.getComponent<AssemblyPoint>()) ap->destroyTime = lifeTime;
    point.setActive(true);
    currentAssemblyPoint = point.ref();
    traceEvent("point.open").field("name", point.name());
}

void PointSpawnerManual::onFrame() {
    if (!tutorialGateOpen()) return;
    GameManager* gm = GameManager::instance.get();
    const bool tutorial = gm && gm->currentScene == kTutorialScene;

    const bool sameAsLast = (!currentAssemblyPoint.exists() && !lastPoint.exists()) || currentAssemblyPoint == lastPoint;
    if (sameAsLast && lifeTime <= timer) endLevel();

    if (gm && gm->IsPlaying()) {
        timer += Time::deltaTime();
        if (_currentPointCount < points.count()) {
            bool due = false;
            if (firstSpawnDelay != 0.0f && timer >= firstSpawnDelay) {
                firstSpawnDelay = 0.0f;
                due = true;
            } else if (firstSpawnDelay == 0.0f && timer >= spawnDelay) {
                due = true;
            }
            if (due) {
                if (tutorial) lastPointActive = true;
                timer = 0.0f;
                if (GameObject* p = points[static_cast<size_t>(_currentPointCount)].get()) {
                    open(*p);
                } else {
                    currentAssemblyPoint = nullptr;  // a missing point opens nothing
                }
                ++_currentPointCount;
            }
        } else if (_currentPointCount == points.count() && timer >= spawnDelay) {
            if (tutorial) lastPointActive = true;
            if (UIManager* ui = UIManager::instance.get()) {
                constexpr Color clockRed{250.0f / 255.0f, 125.0f / 255.0f, 87.0f / 255.0f, 1.0f};
                if (Text* text = ui->lastPointLifeTimeText.get()) text->color = clockRed;
                if (Image* image = ui->lastPointLifeTimerImage.get()) image->color = clockRed;
            }
            timer = 0.0f;
            if (GameObject* p = lastPoint.get()) open(*p);
            else currentAssemblyPoint = lastPoint;
        }
    }

    if (UIManager* ui = UIManager::instance.get()) ui->PointLifeTimerBehaviour(timer >= firstSpawnDelay && timer < lifeTime);
}

}  // namespace game
