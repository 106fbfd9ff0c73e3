#pragma once
// An arrow over a waiting passenger in the tutorial level, made a child of the person; it
// goes away on the first frame after the person has boarded any car.
#include "platform/core/world.h"

namespace game {

class TutorialArrow3D : public convoy::Component {
public:
    static void describe(convoy::TypeBuilder<TutorialArrow3D>& t);
    void onFrame() override;
};

}  // namespace game
