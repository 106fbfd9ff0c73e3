#pragma once
// Confetti over the end screen when the player finishes first: `pieces` small coloured
// rects, made as this object's children when it first shows, fall from above the screen's
// top and sway and tumble on the way down, round and round until the scene ends. The
// pieces are shown exactly while the level has ended with the player ranked first; each
// piece's place, speed, size and colour come from its number, so every run draws the same.
#include <vector>

#include "platform/core/world.h"

namespace game {

class ConfettiRain : public convoy::Component {
public:
    int32_t pieces = 48;
    float fallSpeed = 520.0f;  // canvas units per second, on average

    static void describe(convoy::TypeBuilder<ConfettiRain>& t);
    void onCreate() override;
    void onFrame() override;

    bool raining() const { return raining_; }
    int pieceCount() const { return int(pieces_.size()); }

private:
    void MakePieces();
    void PlacePieces();

    std::vector<convoy::Ref<convoy::GameObject>> pieces_;
    bool raining_ = false;
    float clock_ = 0.0f;
};

}  // namespace game
