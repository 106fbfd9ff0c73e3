#pragma once

namespace game {
// Makes the level components known to the data loader.
void registerLevelTypes();
}
