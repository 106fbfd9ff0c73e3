#pragma once
// Removes its own object a while after it is enabled (emojis, one-off effects).
#include "platform/core/world.h"

namespace game {

class DestroyGameObject : public convoy::Component {
public:
    float destroyTime = 5.0f;  // seconds

    static void describe(convoy::TypeBuilder<DestroyGameObject>& t);

    void onEnable() override { world().destroy(gameObject(), destroyTime); }
};

}  // namespace game
