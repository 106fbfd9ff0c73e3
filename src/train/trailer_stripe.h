#pragma once
// The stripe on a trailer that tells whose train it runs in: painted in the colour listed
// for its owner's trailer tag ("PlayerTrailer", "WilliamTrailer" ...), or the loose colour
// when the tag is none of them. The colours are template data; the stripe is repainted only
// when the trailer's tag changes.
#include <string>

#include "platform/core/world.h"
#include "platform/render/components.h"

namespace game {

class TrailerStripe : public convoy::Component {
public:
    convoy::Ref<convoy::MeshRenderer> stripe;
    convoy::List<std::string> ownerTags;
    convoy::List<convoy::Color> ownerColors;  // one per entry of ownerTags
    convoy::Color looseColor{0.9f, 0.9f, 0.9f, 1.0f};

    static void describe(convoy::TypeBuilder<TrailerStripe>& t);
    void onFrame() override;

private:
    uint64_t paintedFor_ = 0;  // the tag change count the stripe was painted for
};

}  // namespace game
