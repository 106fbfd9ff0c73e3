#pragma once

namespace game {
// Makes the train components known to the data loader.
void registerTrainTypes();
}
