// TutorialArrow3D: watches its parent's tag ("AvailablePerson" once boarded).
#include "level/tutorial_arrow3d.h"

#include "game/tags.h"

using namespace convoy;

namespace game {

void TutorialArrow3D::describe(TypeBuilder<TutorialArrow3D>& t) { t.name("TutorialArrow3D"); }

void TutorialArrow3D::onFrame() {
    GameObject* parent = transform().parentObject();
    if (parent && parent->compareTag(tags::AvailablePerson) && !gameObject().destroyRequested())
        world().destroy(gameObject());
}

}  // namespace game
