#pragma once
// The end of a level, the same whichever sequencer ends it: the game manager's flags go to
// ended, and the first time the level.end line reports the five scores and ranks.

namespace game {

void endLevel();

}  // namespace game
