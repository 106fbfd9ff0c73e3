#pragma once
// The random point sequencer's countdown on the match screen: the seconds left of the
// point on the map, then, once a car has reached the last point, the seconds to the end.
#include "platform/core/world.h"
#include "platform/ui/ui.h"

namespace game {

class PointSpawnerClock : public convoy::Component {
public:
    convoy::Ref<convoy::GameObject> clock;  // shown while there is something to count down
    convoy::Ref<convoy::Text> clockText;    // whole seconds, at least two digits
    convoy::Ref<convoy::Image> clockImage;  // its fill amount is the share of time left
    convoy::Color endColor{250.0f / 255.0f, 125.0f / 255.0f, 87.0f / 255.0f, 1.0f};  // the end countdown

    static void describe(convoy::TypeBuilder<PointSpawnerClock>& t);

    void onFrame() override;

private:
    void show(bool on);
    convoy::Ref<convoy::GameObject> seenPoint_;  // the point whose life is being counted
    float seenAt_ = 0.0f;                        // scene seconds when it was first seen
    bool plainKept_ = false;
    convoy::Color plainText_{}, plainImage_{};  // the colours the scene gave, for the points' lives
};

}  // namespace game
