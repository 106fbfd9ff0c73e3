#pragma once
// The level's music: starts the looping AudioSource on its object when the level starts,
// unless the player has switched sound off (read once, at scene start, as every setting).
// Its clip and volume are scene data: one loop per theme, quieter than the effects.
#include "platform/core/world.h"

namespace game {

class BackgroundMusic : public convoy::Component {
public:
    static void describe(convoy::TypeBuilder<BackgroundMusic>& t);
    void onStart() override;
};

}  // namespace game
