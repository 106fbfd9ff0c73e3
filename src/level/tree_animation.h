#pragma once
// Starts a tree's sway after a random short delay, so neighbouring trees sway out of step.
#include "platform/anim/anim.h"
#include "platform/core/world.h"

namespace game {

class TreeAnimation : public convoy::Component {
public:
    convoy::Ref<convoy::Animator> _treeAnim;
    float _startDelay = 0.0f;
    float _currentTime = 0.0f;

    static void describe(convoy::TypeBuilder<TreeAnimation>& t);

    void onStart() override;
    void onFrame() override;
};

}  // namespace game
