// Countdown for levels that use the random point sequencer (PointSpawner); the ordered
// sequencer has its own clock on UIManager. It reads the sequencer through its static
// instance and the open point's AssemblyPoint.destroyTime, and measures a point's life
// from the frame it first sees the point (the frame it was placed).
#include "level/point_spawner_clock.h"

#include <algorithm>

#include "game/game_manager.h"
#include "level/assembly_point.h"
#include "level/point_spawner.h"
#include "level/ui_manager.h"

using namespace convoy;

namespace game {

void PointSpawnerClock::describe(TypeBuilder<PointSpawnerClock>& t) {
    t.name("PointSpawnerClock")
        .field("clock", &PointSpawnerClock::clock)
        .field("clockText", &PointSpawnerClock::clockText)
        .field("clockImage", &PointSpawnerClock::clockImage)
        .field("endColor", &PointSpawnerClock::endColor);
}

void PointSpawnerClock::show(bool on) {
    if (GameObject* c = clock.get(); c && c->activeSelf() != on) c->setActive(on);
}

void PointSpawnerClock::onFrame() {
    Text* text = clockText.get();
    Image* image = clockImage.get();
    if (!plainKept_) {
        plainKept_ = true;
        if (text) plainText_ = text->color;
        if (image) plainImage_ = image->color;
    }
    PointSpawner* spawner = PointSpawner::instance.get();
    GameManager* gm = GameManager::instance.get();
    if (!spawner || (gm && gm->IsEndOfLevel())) {
        show(false);
        return;
    }
    float left = 0.0f, total = 1.0f;
    bool ending = false;
    if (spawner->isContactForEnding && spawner->_currentPointCount == spawner->_pointCount) {
        ending = true;
        total = spawner->LastPointLifeTime();
        left = total - spawner->EndTimer();
    } else if (GameObject* point = spawner->currentAssemblyPoint.get()) {
        if (!(seenPoint_ == spawner->currentAssemblyPoint)) {
            seenPoint_ = spawner->currentAssemblyPoint;
            seenAt_ = Time::time();
        }
        const AssemblyPoint* ap = point->getComponent<AssemblyPoint>();
        total = ap ? ap->destroyTime : 0.0f;
        left = total - (Time::time() - seenAt_);
    } else {
        show(false);
        return;
    }
    show(true);
    left = std::max(left, 0.0f);
    if (text) {
        text->text = UIManager::clockText(left);
        text->color = ending ? endColor : plainText_;
    }
    if (image) {
        image->setFillAmount(total > 0.0f ? left / total : 0.0f);
        image->color = ending ? endColor : plainImage_;
    }
}

}  // namespace game
