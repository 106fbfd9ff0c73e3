#pragma once

namespace game {
// Makes the match-screen components known to the data loader.
void registerScreensTypes();
}
