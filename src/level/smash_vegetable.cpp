// Vegetable prop: needs a trigger collider and a BlendShape (shape 0 is the squash) on its
// own object.
#include "level/smash_vegetable.h"

#include "level/prop_contact.h"
#include "platform/anim/anim.h"
#include "platform/core/contact.h"

using namespace convoy;

namespace game {

void SmashVegetable::describe(TypeBuilder<SmashVegetable>& t) {
    t.name("SmashVegetable")
        .field("isSmashOn", &SmashVegetable::isSmashOn)
        .field("smashValue", &SmashVegetable::smashValue);
}

void SmashVegetable::onTriggerBegin(const Contact& c) {
    if (!isSmashOn) return;
    const std::string* car = carTagOf(c.other);
    if (!car) return;
    if (auto* shape = gameObject().getComponent<BlendShape>()) shape->setWeight(0, smashValue);
    isSmashOn = false;
    traceHit(gameObject(), "Vegetable", *car);
}

}  // namespace game
