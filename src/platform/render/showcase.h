#pragma once
// "Test Scene": a small showcase of what the engine draws. The data file
// assets/scenes/Test Scene.json is the real scene; this code-built copy stands in where
// that file is missing, and gives the render tests a scene of known shape.
#include "platform/core/object.h"

namespace convoy {

class World;

// Drives its object round a circle on the ground (the showcase car), so the follow
// camera, the trail and the shadows have something to show.
class ShowcaseDriver : public Component {
public:
    Vec3 center{0, 0, 0};
    float radius = 8.0f;
    float speed = 6.0f;           // metres per second along the circle
    float angle = 0.0f;           // degrees round the circle at start
    Ref<GameObject> paint;        // the part whose colour ChangeColour cycles
    Ref<GameObject> progressBar;  // an object with an Image: its fill shows the lap

    static void describe(TypeBuilder<ShowcaseDriver>& t);
    void onStart() override;
    void onFrame() override;
    // Button hook: gives the car the next colour of a short list.
    void ChangeColour();

private:
    void place();
    int32_t colourIndex_ = 0;
};

}  // namespace convoy
