/*
 * Compares the tag's change count with the one last painted and, when they differ, looks up the
 * tag's colour.
 */
#include "train/trailer_stripe.h"

using namespace convoy;

namespace game {

void TrailerStripe::describe(TypeBuilder<TrailerStripe>& t) {
    t.name("TrailerStripe")
        .field("stripe", &TrailerStripe::stripe)
        .field("ownerTags", &TrailerStripe::ownerTags)
        .field("ownerColors", &TrailerStripe::ownerColors)
        .field("looseColor", &TrailerStripe::looseColor);
}

void TrailerStripe::onFrame() {
    const uint64_t changes = gameObject().tagChanges();
    if (changes == paintedFor_) return;
    MeshRenderer* mesh = stripe.get();
    // Leaves before the count is recorded, so painting is tried again next frame.
    if (!mesh) return;
    paintedFor_ = changes;
    Color c = looseColor;
    const std::string& tag = gameObject().tag();
    for (size_t i = 0; i < ownerTags.size() && i < ownerColors.size(); ++i)
        if (ownerTags[i] == tag) c = ownerColors[i];
    mesh->color = c;
}

}  // namespace game
