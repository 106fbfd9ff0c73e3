// parentObject is optional: when it is a loose trailer (tag "DefaultTrailer") the spin stops
// until a car collects the trailer again.
#include "level/auto_rotation.h"

#include "game/tags.h"

using namespace convoy;

namespace game {

void AutoRotation::describe(TypeBuilder<AutoRotation>& t) {
    t.name("AutoRotation")
        .field("rotationSpeed", &AutoRotation::rotationSpeed)
        .field("parentObject", &AutoRotation::parentObject);
}

void AutoRotation::onFrame() {
    if (GameObject* p = parentObject.get(); p && p->compareTag(tags::DefaultTrailer)) return;
    Vec3 e = transform().eulerAngles();
    e.z += rotationSpeed * Time::deltaTime();
    transform().setEulerAngles(e);
}

}  // namespace game
