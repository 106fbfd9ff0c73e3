#pragma once
// A passenger group the tutorial introduces: the first time its object comes into the
// camera's view (before the passengers step is done) play stops, the tutorial camera
// plays the animation named after this object, and the tutorial shows its panel next frame.
// The object needs a mesh to be seen; the animator needs a trigger of the object's name.
#include "platform/core/world.h"

namespace game {

class TutorialTrigger : public convoy::Component {
public:
    bool isGroupWatched = false;

    static void describe(convoy::TypeBuilder<TutorialTrigger>& t);
    void onBecameVisible() override;
};

}  // namespace game
