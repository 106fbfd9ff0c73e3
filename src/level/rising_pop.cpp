#include "level/rising_pop.h"

#include <algorithm>

#include "platform/ui/ui.h"

using namespace convoy;

namespace game {

void RisingPop::describe(TypeBuilder<RisingPop>& t) {
    t.name("RisingPop")
        .field("riseSpeed", &RisingPop::riseSpeed)
        .field("startHeight", &RisingPop::startHeight)
        .field("lifeSeconds", &RisingPop::lifeSeconds);
}

void RisingPop::Restart(const Ref<GameObject>& target, float side) {
    side_ = side;
    if (auto* label = getComponent<WorldLabel>()) label->target = target;
    age_ = 0.0f;
    gameObject().setActive(true);
    Place();
}

void RisingPop::onFrame() {
    age_ += world().deltaTime();
    if (age_ >= lifeSeconds) {
        gameObject().setActive(false);
        return;
    }
    Place();
}

void RisingPop::Place() {
    if (auto* label = getComponent<WorldLabel>()) label->offset = {side_, startHeight + riseSpeed * age_, 0.0f};
    const float left = lifeSeconds > 0.0f ? std::clamp(1.0f - age_ / lifeSeconds, 0.0f, 1.0f) : 0.0f;
    // Full strength for the first half of its life, then fading to nothing.
    const float alpha = std::min(1.0f, left * 2.0f);
    if (auto* text = getComponent<Text>()) text->color.a = alpha;
}

}  // namespace game
