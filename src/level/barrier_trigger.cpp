// Gate zone. Needs, from the scene data: the car tags in enemyNames, the partner zone
// (backTrigger, with a BoxCollider and its own BarrierTrigger), the two smoke effects and
// the gas sound; the animator with the "Contact" trigger sits on this object or above it.
// Only car bodies (exact car tags) set a zone off; their trailers pass unnoticed.
#include "level/barrier_trigger.h"

#include "game/tags.h"
#include "platform/anim/anim.h"
#include "platform/core/contact.h"
#include "platform/core/trace.h"
#include "platform/physics/physics.h"

using namespace convoy;

namespace game {

void BarrierTrigger::describe(TypeBuilder<BarrierTrigger>& t) {
    t.name("BarrierTrigger")
        .field("delayRandomValue1", &BarrierTrigger::delayRandomValue1)
        .field("delayRandomValue2", &BarrierTrigger::delayRandomValue2)
        .field("hitCountdown", &BarrierTrigger::hitCountdown)
        .field("hitCountdownTimer", &BarrierTrigger::hitCountdownTimer)
        .field("enemyNames", &BarrierTrigger::enemyNames)
        .field("enemies", &BarrierTrigger::enemies)
        .field("backTrigger", &BarrierTrigger::backTrigger)
        .field("smokeFx1", &BarrierTrigger::smokeFx1)
        .field("smokeFx2", &BarrierTrigger::smokeFx2)
        .field("gasSound", &BarrierTrigger::gasSound);
}

void BarrierTrigger::onStart() {
    for (const std::string& name : enemyNames)
        if (GameObject* car = world().findWithTag(name)) enemies.add(car->ref());
    carTags_.of(enemyNames);
}

const std::string& BarrierTrigger::gateName() const {
    if (Animator* a = gameObject().getComponentInParent<Animator>()) return a->gameObject().name();
    return gameObject().name();
}

void BarrierTrigger::onFrame() {
    hitCountdownTimer += Time::deltaTime();
    if (hitCountdownTimer < hitCountdown) return;
    for (ParticleSystem* fx : {smokeFx1.get(), smokeFx2.get()})
        if (fx && fx->isPlaying()) fx->stop();
    if (AudioSource* s = gasSound.get(); s && s->isPlaying()) s->stop();
    if (open_) {
        open_ = false;
        traceEvent("gate").field("name", gateName()).field("open", false);
    }
}

void BarrierTrigger::onTriggerBegin(const Contact& c) {
    if (hitCountdownTimer < hitCountdown) return;
    GameObject* other = c.other.get();
    if (!other) return;
    for (const tags::CarTags& car : carTags_.of(enemyNames))
        if (other->compareTag(car.car)) OpenGate(car.car.text());
}

// The gate reacts to a car body, at most once per cool-down shared with its partner zone:
// the partner shuts for the cool-down, and the gate's animation and smoke follow after a
// short random delay.
void BarrierTrigger::OpenGate(const std::string& car) {
    startRoutine(DelayBackTrigger());
    startRoutine(DelayAnimationTrigger());
    // A zone built without its partner still reacts; it only has no cool-down to share.
    if (GameObject* back = backTrigger.get())
        if (auto* partner = back->getComponent<BarrierTrigger>()) partner->hitCountdownTimer = 0.0f;
    hitCountdownTimer = 0.0f;
    startRoutine(DelayFx());
    if (!open_) traceEvent("gate").field("name", gateName()).field("open", true).field("car", car);
    open_ = true;
}

Routine BarrierTrigger::DelayBackTrigger() {
    GameObject* back = backTrigger.get();
    if (!back) co_return;
    Ref<BoxCollider> box = back->getComponent<BoxCollider>();
    if (BoxCollider* b = box.get()) b->setEnabled(false);
    co_await wait(hitCountdown);
    if (BoxCollider* b = box.get()) b->setEnabled(true);
}

Routine BarrierTrigger::DelayAnimationTrigger() {
    co_await wait(convoy::random().range(delayRandomValue1, delayRandomValue2));
    if (Animator* a = gameObject().getComponentInParent<Animator>()) a->setTrigger("Contact");
}

Routine BarrierTrigger::DelayFx() {
    co_await wait(convoy::random().range(delayRandomValue1, delayRandomValue2));
    for (ParticleSystem* fx : {smokeFx1.get(), smokeFx2.get()})
        if (fx && !fx->isPlaying()) fx->play();
    if (AudioSource* s = gasSound.get(); s && !s->isPlaying()) s->play();
}

}  // namespace game
