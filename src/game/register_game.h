#pragma once

namespace game {
// Makes the game-state components known to the data loader.
void registerGameTypes();
}
