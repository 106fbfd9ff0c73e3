#include "train/trailer_paint.h"

using namespace convoy;

namespace game {

void TrailerPaint::describe(TypeBuilder<TrailerPaint>& t) {
    t.name("TrailerPaint")
        .field("bodies", &TrailerPaint::bodies)
        .field("ownerTags", &TrailerPaint::ownerTags)
        .field("ownerColors", &TrailerPaint::ownerColors)
        .field("looseColor", &TrailerPaint::looseColor);
}

Color TrailerPaint::colorFor(const std::string& tag) const {
    for (size_t i = 0; i < ownerTags.size() && i < ownerColors.size(); ++i)
        if (ownerTags[i] == tag) return ownerColors[i];
    return looseColor;
}

void TrailerPaint::onFrame() {
    const uint64_t changes = gameObject().tagChanges();
    if (changes == paintedFor_) return;
    paintedFor_ = changes;
    const Color c = colorFor(gameObject().tag());
    for (const Ref<MeshRenderer>& body : bodies)
        if (MeshRenderer* mesh = body.get()) mesh->color = c;
}

}  // namespace game
