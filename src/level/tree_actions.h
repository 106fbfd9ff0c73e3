#pragma once
// A prop that reacts to a car driving through its trigger, by its own tag: a tree or an
// umbrella shakes (and rustles or creaks) for every car, a snowman wobbles for the first.
#include "platform/anim/anim.h"
#include "platform/audio/audio.h"
#include "platform/core/world.h"
#include "platform/render/effects.h"

namespace game {

class TreeActions : public convoy::Component {
public:
    convoy::Ref<convoy::Animator> _anim;
    convoy::Ref<convoy::ParticleSystem> leafFX;
    convoy::Ref<convoy::AudioSource> audio;
    bool _isAnimPlay = false;

    static void describe(convoy::TypeBuilder<TreeActions>& t);

    void onStart() override;
    void onTriggerBegin(const convoy::Contact& c) override;
};

}  // namespace game
