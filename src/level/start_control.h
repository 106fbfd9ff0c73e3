#pragma once
// The level's start control: a tap-to-start button that steps aside once play has begun,
// however it began (its own press, a scripted call, the bot).
#include "platform/core/world.h"

namespace game {

class StartControl : public convoy::Component {
public:
    void onFrame() override;
    static void describe(convoy::TypeBuilder<StartControl>& t);
};

}  // namespace game
