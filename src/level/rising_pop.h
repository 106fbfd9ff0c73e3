#pragma once
// A short text over a point of the world (its WorldLabel) that rises and fades out, then
// switches its object off: the "+1" of a delivery. Started again and again from a pool.
#include "platform/core/world.h"

namespace game {

class RisingPop : public convoy::Component {
public:
    float riseSpeed = 2.5f;    // world units per second, upwards
    float startHeight = 2.0f;  // above the target when it starts
    float lifeSeconds = 0.9f;

    static void describe(convoy::TypeBuilder<RisingPop>& t);
    void onFrame() override;

    // Shows the pop over `target`, `side` units to its right, from the start of its life.
    void Restart(const convoy::Ref<convoy::GameObject>& target, float side = 0.0f);
    float age() const { return age_; }

private:
    void Place();
    float age_ = 0.0f;
    float side_ = 0.0f;
};

}  // namespace game
