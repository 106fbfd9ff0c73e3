#pragma once
// Marks the arrow over the player's car; the player's train steers it to the open point.
#include "platform/core/world.h"

namespace game {

class FocusArrow : public convoy::Component {
public:
    static void describe(convoy::TypeBuilder<FocusArrow>& t);
};

}  // namespace game
