#pragma once
// A zone before a gate: every car or trailer of a car that drives in shuts the gate zone
// (frontTrigger) for 4 seconds, so a passing train does not set the gate off again.
#include "game/tags.h"
#include "platform/core/world.h"

namespace game {

class BarrierHold : public convoy::Component {
public:
    convoy::List<std::string> enemyNames;
    convoy::List<convoy::Ref<convoy::GameObject>> enemies;
    convoy::Ref<convoy::GameObject> frontTrigger;

    static constexpr float kHoldSeconds = 4.0f;

    static void describe(convoy::TypeBuilder<BarrierHold>& t);

    void onStart() override;
    void onTriggerBegin(const convoy::Contact& c) override;

    convoy::Routine DelayFrontTrigger();

private:
    tags::CarTagList carTags_;
};

}  // namespace game
