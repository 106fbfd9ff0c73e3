#pragma once
// Opens the level's assembly points one after another, then the last one, and ends the
// level a fixed time after the last one opened.
#include "platform/core/world.h"

namespace game {

class PointSpawnerManual : public convoy::Component {
public:
    static inline convoy::Ref<PointSpawnerManual> instance;

    convoy::List<convoy::Ref<convoy::GameObject>> points;
    convoy::Ref<convoy::GameObject> lastPoint;
    float lastPointLifeTime = 30.0f;
    bool isContactForEnding = false;
    float firstSpawnDelay = 1.0f;
    float spawnDelay = 30.0f;
    float lifeTime = 10.0f;
    float timer = 0.0f;
    int32_t _currentPointCount = 0;
    float EndTimer = 0.0f;
    bool resetTimer = false;
    bool lastPointActive = false;
    convoy::Ref<convoy::GameObject> currentAssemblyPoint;

    static void describe(convoy::TypeBuilder<PointSpawnerManual>& t);

    void onCreate() override { instance = this; }
    void onDestroy() override;
    void onFrame() override;

    // Frame-tick steps, in order.
    void CheckLevelEnd();
    void OpenPointWhenDue();

private:
    // Whether the clock has reached the next point's opening; the first such moment also
    // ends the first delay.
    bool nextPointDue();
    bool tutorialGateOpen() const;
    void open(convoy::GameObject& point);
};

}  // namespace game
