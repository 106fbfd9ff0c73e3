#pragma once
// Where a label may stand on screen: inside the screen and over none of the rects it must
// leave clear (the pause control, the scoreboard, a 3D marker's projection).
#include "platform/ui/ui.h"

namespace convoy {

// The rect of `label`'s size nearest to it (least squared move of its corner) that lies
// inside `bounds` and overlaps none of `avoid[0..count)`. Rects that only touch do not
// overlap. When no place is clear of all of them, the label kept inside `bounds` alone.
// A label larger than `bounds` is placed at bounds' lower left corner on that axis.
Rect placeLabelClear(Rect label, Rect bounds, const Rect* avoid, int count) noexcept;

}  // namespace convoy
