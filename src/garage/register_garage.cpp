// The garage's component types, added to the registry the scene loader reads.
#include "garage/register_garage.h"

#include "garage/car.h"
#include "garage/car_garage_anim.h"
#include "garage/car_progress.h"
#include "garage/selection_ui.h"

namespace game {

void registerGarageTypes() {
    auto& r = convoy::TypeRegistry::instance();
    r.add<CarProgress>();
    r.add<Car>();
    r.add<SelectionUI>();
    r.add<CarGarageAnim>();
}

}  // namespace game
