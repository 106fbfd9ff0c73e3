#pragma once
// An emoji shown above a car after a ram: it rises from its spawner and is gone after
// `lifeSeconds`. Its look is template data (the emoji templates).
#include "platform/core/world.h"

namespace game {

class EmojiPop : public convoy::Component {
public:
    float riseSpeed = 1.2f;  // units per second, in the parent's up
    float lifeSeconds = 1.4f;

    static void describe(convoy::TypeBuilder<EmojiPop>& t);
    void onStart() override;
    void onFrame() override;
};

}  // namespace game
