/*
 * Turns raw key and pointer states into held flags plus press and release edges by comparing each
 * new state with the stored one; beginFrame must run before a frame's states are written, or it
 * erases their edges.
 */
#include "platform/core/input.h"

namespace convoy {

Input& Input::instance() {
    static Input input;
    return input;
}

void Input::beginFrame() noexcept {
    for (int i = 0; i < static_cast<int>(Key::Count); ++i) pressed_[i] = released_[i] = false;
    pointer_.pressed = pointer_.released = false;
}

// Repeating the same state raises no edge, while a press and release within one frame leave both
// edges set.
void Input::setKey(Key k, bool down) noexcept {
    bool& held = keys_[index(k)];
    if (down && !held) pressed_[index(k)] = true;
    if (!down && held) released_[index(k)] = true;
    held = down;
}

void Input::setPointer(bool down, Vec2 position) noexcept {
    if (down && !pointer_.down) pointer_.pressed = true;
    if (!down && pointer_.down) pointer_.released = true;
    pointer_.down = down;
    pointer_.position = position;
}

}  // namespace convoy
