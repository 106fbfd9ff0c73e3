#pragma once
// The winner's effects: switched on once the level has ended with the player in first place.
#include "platform/core/world.h"

namespace game {

class ParticleOn : public convoy::Component {
public:
    convoy::List<convoy::Ref<convoy::GameObject>> _particles;

    static void describe(convoy::TypeBuilder<ParticleOn>& t);

    void onFrame() override;
};

}  // namespace game
