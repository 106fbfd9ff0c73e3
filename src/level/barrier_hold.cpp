// Hold zone of a gate. Needs the car tags in enemyNames and the gate zone to shut
// (frontTrigger, with a BoxCollider). Each entry runs its own routine, which switches the
// zone's collider on again 4 seconds after its own start.
#include "level/barrier_hold.h"

#include "game/tags.h"
#include "platform/core/contact.h"
#include "platform/physics/physics.h"

using namespace convoy;

namespace game {


void BarrierHold::describe(TypeBuilder<BarrierHold>& t) {
    t.name("BarrierHold")
        .field("enemyNames", &BarrierHold::enemyNames)
        .field("enemies", &BarrierHold::enemies)
        .field("frontTrigger", &BarrierHold::frontTrigger);
}

void BarrierHold::onStart() {
    for (const std::string& name : enemyNames)
        if (GameObject* car = world().findWithTag(name)) enemies.add(car->ref());
    carTags_.of(enemyNames);
}

void BarrierHold::onTriggerBegin(const Contact& c) {
    GameObject* other = c.other.get();
    if (!other) return;
    // A car or one of its trailers holds the gate.
    for (const tags::CarTags& car : carTags_.of(enemyNames))
        if (other->compareTag(car.car) || other->compareTag(car.trailer)) startRoutine(DelayFrontTrigger());
}

Routine BarrierHold::DelayFrontTrigger() {
    GameObject* front = frontTrigger.get();
    if (!front) co_return;
    Ref<BoxCollider> box = front->getComponent<BoxCollider>();
    if (BoxCollider* b = box.get()) b->setEnabled(false);
    co_await wait(kHoldSeconds);
    if (BoxCollider* b = box.get()) b->setEnabled(true);
}

}  // namespace game
