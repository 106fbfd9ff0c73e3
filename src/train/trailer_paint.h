#pragma once
// Paints a trailer's bodies in the colour listed for its owner's trailer tag ("PlayerTrailer",
// "WilliamTrailer" ...), or the loose colour when the tag is none of them, so a glance at the
// map tells whose train a trailer runs in. The colours are template data; the bodies are
// repainted only when the trailer's tag changes.
#include <string>

#include "platform/core/world.h"
#include "platform/render/components.h"

namespace game {

class TrailerPaint : public convoy::Component {
public:
    convoy::List<convoy::Ref<convoy::MeshRenderer>> bodies;  // every body model, shown or not
    convoy::List<std::string> ownerTags;
    convoy::List<convoy::Color> ownerColors;  // one per entry of ownerTags
    convoy::Color looseColor{0.9f, 0.9f, 0.9f, 1.0f};

    static void describe(convoy::TypeBuilder<TrailerPaint>& t);
    void onFrame() override;

private:
    // The colour a trailer bearing this tag is painted in.
    convoy::Color colorFor(const std::string& tag) const;
    uint64_t paintedFor_ = 0;  // the tag change count the bodies were painted for
};

}  // namespace game
