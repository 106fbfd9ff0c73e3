// The share is frame seconds times smoothFactor, limited to 0 .. 1: exponential smoothing
// that never overshoots, and stands still with a factor of 0.
#include "level/text_follower.h"

#include <algorithm>

using namespace convoy;

namespace game {

void TextFollower::describe(TypeBuilder<TextFollower>& t) {
    t.name("TextFollower").field("target", &TextFollower::target).field("smoothFactor", &TextFollower::smoothFactor);
}

void TextFollower::onFrame() {
    GameObject* goal = target.get();
    if (!goal) return;
    const float share = std::min(1.0f, std::max(0.0f, Time::deltaTime() * smoothFactor));
    const Vec3 from = transform().position();
    transform().setPosition(from + (goal->transform().position() - from) * share);
}

}  // namespace game
