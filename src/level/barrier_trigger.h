#pragma once
// One zone of a gate: a car driving in sets the gate's "Contact" animation, smoke and gas
// sound off after a short random delay, and shuts the partner zone for a cool-down so that
// one pass through the gate counts once.
#include "game/tags.h"
#include "platform/audio/audio.h"
#include "platform/core/world.h"
#include "platform/render/effects.h"

namespace game {

class BarrierTrigger : public convoy::Component {
public:
    float delayRandomValue1 = 0.2f;
    float delayRandomValue2 = 0.5f;
    float hitCountdown = 1.0f;
    float hitCountdownTimer = 0.0f;
    convoy::List<std::string> enemyNames;
    convoy::List<convoy::Ref<convoy::GameObject>> enemies;
    convoy::Ref<convoy::GameObject> backTrigger;
    convoy::Ref<convoy::ParticleSystem> smokeFx1;
    convoy::Ref<convoy::ParticleSystem> smokeFx2;
    convoy::Ref<convoy::AudioSource> gasSound;

    static void describe(convoy::TypeBuilder<BarrierTrigger>& t);

    void onStart() override;
    void onFrame() override;
    void onTriggerBegin(const convoy::Contact& c) override;

    // The car tagged `car` drove into the zone.
    void OpenGate(const std::string& car);

    convoy::Routine DelayBackTrigger();
    convoy::Routine DelayAnimationTrigger();
    convoy::Routine DelayFx();

private:
    // The gate's name in the trace: the object whose animator plays "Contact".
    const std::string& gateName() const;
    tags::CarTagList carTags_;
    bool open_ = false;  // a reaction's cool-down is running (written to the trace once it ends)
};

}  // namespace game
