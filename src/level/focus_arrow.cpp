// No behaviour of its own: PlayerActions turns the arrow it finds in its focusArrow field.
#include "level/focus_arrow.h"

namespace game {

void FocusArrow::describe(convoy::TypeBuilder<FocusArrow>& t) { t.name("FocusArrow"); }

}  // namespace game
