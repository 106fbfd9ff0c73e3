#pragma once
// A vegetable that the first car to drive over it squashes, for good.
#include "platform/core/world.h"

namespace game {

class SmashVegetable : public convoy::Component {
public:
    bool isSmashOn = true;
    float smashValue = 75.0f;  // blend-shape weight, 100 = the full squash

    static void describe(convoy::TypeBuilder<SmashVegetable>& t);

    void onTriggerBegin(const convoy::Contact& c) override;
};

}  // namespace game
