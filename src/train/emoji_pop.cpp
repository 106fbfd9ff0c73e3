/*
 * Schedules the object's destruction once at start, then raises its local position each frame by
 * speed times frame time, whatever the frame rate.
 */
#include "train/emoji_pop.h"

using namespace convoy;

namespace game {

void EmojiPop::describe(TypeBuilder<EmojiPop>& t) {
    t.name("EmojiPop").field("riseSpeed", &EmojiPop::riseSpeed).field("lifeSeconds", &EmojiPop::lifeSeconds);
}

void EmojiPop::onStart() { world().destroy(gameObject(), lifeSeconds > 0.0f ? lifeSeconds : 0.0f); }

void EmojiPop::onFrame() {
    Transform& t = transform();
    t.setLocalPosition(t.localPosition() + Vec3{0, riseSpeed * world().deltaTime(), 0});
}

}  // namespace game
