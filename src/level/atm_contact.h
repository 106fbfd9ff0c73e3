#pragma once
// A cash machine that sprays banknotes whenever a car bumps into it.
#include "platform/core/world.h"
#include "platform/render/effects.h"

namespace game {

class AtmContact : public convoy::Component {
public:
    convoy::Ref<convoy::ParticleSystem> _money;

    static constexpr int32_t kNotes = 10;

    static void describe(convoy::TypeBuilder<AtmContact>& t);

    void onContactBegin(const convoy::Contact& c) override;
};

}  // namespace game
