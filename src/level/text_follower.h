#pragma once
// A label that glides after its target: each frame it covers a share of the distance left.
#include "platform/core/world.h"

namespace game {

class TextFollower : public convoy::Component {
public:
    convoy::Ref<convoy::GameObject> target;
    float smoothFactor = 0.0f;

    static void describe(convoy::TypeBuilder<TextFollower>& t);

    void onFrame() override;
};

}  // namespace game
