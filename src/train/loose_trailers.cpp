// Collecting a loose trailer; writes the `collect` line to the trace.
#include "train/loose_trailers.h"

#include "game/tags.h"
#include "platform/core/trace.h"
#include "train/trailer_actions.h"
#include "train/train.h"

using namespace convoy;

namespace game {

bool collectLooseTrailer(Train& car, GameObject& trailer) {
    if (!trailer.compareTag(tags::DefaultTrailer)) return false;
    car.shieldTimer = 0.0f;
    trailer.setTag(car.trailerTag());
    TrailerActions* unit = trailer.getComponent<TrailerActions>();
    int moved = 0;
    if (unit) {
        for (size_t s = 0; s < 4 && s < unit->passengers.size(); ++s) {
            if (!unit->passengers[s].exists()) continue;
            car.Passengers.add(unit->passengers[s]);
            unit->passengers[s] = {};
            ++moved;
        }
    }
    if (!car.Passengers.empty()) {
        car.TrailerParts.add(trailer.ref());
        countSeatsIn(car.TrailerParts, car.Seats);
    } else {
        trailer.world().destroy(trailer);
    }
    if (unit) unit->isSeatsAdded = true;
    traceEvent("collect").field("car", car.gameObject().tag()).field("passengers", moved);
    return true;
}

}  // namespace game
