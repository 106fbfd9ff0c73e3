#pragma once

namespace game {
// Makes the driving components known to the data loader, and sets the --autoplay bot.
void registerDrivingTypes();
}
