// Needs an Animator on its own object. Scene data cannot leave a component switched off,
// so the tree switches its animator off itself when first active and on again after the
// delay, drawn from 0.05 .. 0.95 seconds.
#include "level/tree_animation.h"

using namespace convoy;

namespace game {

void TreeAnimation::describe(TypeBuilder<TreeAnimation>& t) {
    t.name("TreeAnimation")
        .field("_treeAnim", &TreeAnimation::_treeAnim)
        .field("_startDelay", &TreeAnimation::_startDelay)
        .field("_currentTime", &TreeAnimation::_currentTime);
}

void TreeAnimation::onStart() {
    _startDelay = convoy::random().range(0.05f, 0.95f);
    _treeAnim = gameObject().getComponent<Animator>();
    if (Animator* a = _treeAnim.get()) a->setEnabled(false);
}

void TreeAnimation::onFrame() {
    _currentTime += Time::deltaTime();
    if (_currentTime < _startDelay) return;
    if (Animator* a = _treeAnim.get(); a && !a->enabled()) a->setEnabled(true);
}

}  // namespace game
