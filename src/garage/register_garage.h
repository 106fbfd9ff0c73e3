#pragma once

namespace game {
// Makes the garage's components known to the data loader.
void registerGarageTypes();
}
