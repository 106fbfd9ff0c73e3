#pragma once

namespace game {
// Makes the driving components known to the data loader.
void registerDrivingTypes();
}
