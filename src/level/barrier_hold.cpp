// Hold zone of a gate. Needs the car tags in enemyNames and the gate zone to shut
// (frontTrigger, with a BoxCollider). Each entry runs its own routine, which switches the
// zone's collider on again 4 seconds after its own start.
#include "level/barrier_hold.h"
#include "game/tags.h"

#include "platform/core/contact.h"
#include "platform/physics/physics.h"

using namespace convoy;

namespace game {

namespace {
// tag is `name` or `name` followed by "Trailer".
bool isCarOrTrailer(std::string_view tag, std::string_view name) {
    if (tag == name) return true;
    constexpr std::string_view suffix = tags::kTrailerSuffix;
    return tag.size() == name.size() + suffix.size() && tag.starts_with(name) && tag.ends_with(suffix);
}
}  // namespace

void BarrierHold::describe(TypeBuilder<BarrierHold>& t) {
    t.name("BarrierHold")
        .field("enemyNames", &BarrierHold::enemyNames)
        .field("enemies", &BarrierHold::enemies)
        .field("frontTrigger", &BarrierHold::frontTrigger);
}

void BarrierHold::onStart() {
    for (const std::string& name : enemyNames)
        if (GameObject* car = world().findWithTag(name)) enemies.add(car->ref());
}

void BarrierHold::onTriggerBegin(const Contact& c) {
    GameObject* other = c.other.get();
    if (!other) return;
    for (const std::string& name : enemyNames)
        if (isCarOrTrailer(other->tag(), name)) startRoutine(DelayFrontTrigger());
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
