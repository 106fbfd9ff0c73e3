// Pieces of a train's tick. They reach the trailers only through their TrailerActions;
// boarding writes the `board` line to the trace. Nothing allocates on a steady tick: the
// caches and the point pairs keep their room.
#include "train/train_steps.h"

#include <algorithm>

#include "game/tags.h"
#include "platform/core/object.h"
#include "platform/core/trace.h"
#include "platform/physics/physics.h"
#include "train/trailer_actions.h"
#include "train/train.h"

using namespace convoy;

namespace game {

namespace {
TrailerActions* unitOf(GameObject* trailer) { return trailer ? trailer->getComponent<TrailerActions>() : nullptr; }
}  // namespace

// Cached component lookup; i must be a valid index of trailers. A cut or removal shifts entries to
// other indexes, so the cached unit counts only while its slot still holds the same trailer
// handle; otherwise it is looked up again.
TrailerActions* TrailerUnits::at(const ObjectList& trailers, size_t i) {
    const Ref<GameObject>& ref = trailers[i];
    GameObject* trailer = ref.get();
    if (!trailer) return nullptr;
    if (i >= slots_.size()) slots_.resize(i + 1);
    Slot& slot = slots_[i];
    if (slot.trailer == ref)
        if (TrailerActions* unit = slot.unit.get(); unit && !unit->isDestroyed()) return unit;
    TrailerActions* unit = trailer->getComponent<TrailerActions>();
    slot.trailer = ref;
    slot.unit = unit;
    return unit;
}

void seatOnCar(const ObjectList& passengers, const ObjectList& seats) {
    if (passengers.empty()) return;
    // The empty check above must come first, since size() - 1 would wrap around on zero. Two
    // passengers give last = 1; passengers from index 4 on belong to the trailers.
    const size_t last = std::min<size_t>(3, passengers.size() - 1);
    for (size_t p = 0; p <= last; ++p) {
        GameObject* passenger = passengers[p].get();
        GameObject* seat = p < seats.size() ? seats[p].get() : nullptr;
        if (!passenger || !seat) continue;
        Transform& pt = passenger->transform();
        const Transform& st = seat->transform();
        pt.setPositionAndRotation(moveTowards(pt.position(), st.position(), 100.0f), st.rotation());
    }
}

// Copies passengers into the trailers' own slots, from which SeatThePassengers seats them. A
// trailer that is gone still uses up its index, so those behind it keep their blocks until the
// list is compacted.
void handOutSlots(const ObjectList& trailers, const ObjectList& passengers, TrailerUnits& units) {
    if (trailers.empty()) return;
    const size_t count = passengers.size();
    for (size_t i = 0; i < trailers.size(); ++i) {
        TrailerActions* unit = units.at(trailers, i);
        if (!unit) continue;
        for (size_t k = 0; k < 4 && k < unit->passengers.size(); ++k) {
            // Skips the car's four seats, then four per trailer: slot 2 of trailer 1 gets
            // passenger 4 + 4 + 2 = 10. A slot past the end of the passengers keeps its old entry.
            size_t j = 4 + 4 * i + k;
            if (j < count) unit->passengers[k] = passengers[j];
        }
    }
}

// Appends the markers of trailers not yet counted, so repeated calls add nothing new. Markers go
// to the end of seats, so trailers must be counted in train order for the blocks of four to line
// up.
void countSeatsIn(const ObjectList& trailers, ObjectList& seats) {
    for (const Ref<GameObject>& t : trailers) {
        TrailerActions* unit = unitOf(t.get());
        if (!unit || unit->isSeatsAdded) continue;
        for (const Ref<GameObject>& seat : unit->seats) {
            seats.add(seat);
            unit->isSeatsAdded = true;
        }
    }
}

GameObject* spawnTrailer(World& world, const TemplateRef& prefab, Vec3 at, TagId tag, ObjectList& trailers,
                         ObjectList& seats) {
    GameObject* original = prefab.root.get();
    if (!original) return nullptr;
    GameObject& trailer = world.spawn(*original, at, Quat::identity());
    trailer.setTag(tag);
    trailers.add(trailer.ref());
    countSeatsIn(trailers, seats);
    return &trailer;
}

void followPath(Vec3 carPosition, List<Vec3>& history, const ObjectList& trailers, int32_t distance, float speed,
                float seconds, Vec3& pathSpawnPoint) {
    constexpr int kMaxHistory = 1000;
    history.insert(0, carPosition);
    const int newest = history.count() - 1;
    const float step = speed * seconds;
    int n = 1;
    for (const Ref<GameObject>& t : trailers) {
        GameObject* trailer = t.get();
        if (!trailer) continue;
        int idx = std::clamp(n * distance, 0, newest);
        Vec3 target = history[static_cast<size_t>(idx)];
        pathSpawnPoint = target;
        Transform& tt = trailer->transform();
        Vec3 p = tt.position();
        Vec3 moved = p + (target - p) * step;
        Vec3 facing = target - moved;
        if (facing.sqrLength() > 1e-12f) tt.setPositionAndRotation(moved, Quat::lookRotation(facing, Vec3::up()));
        else tt.setPosition(moved);
        ++n;
    }
    if (history.count() > kMaxHistory) history.removeAt(kMaxHistory);
}

// The boxes are solid while the car is on a point and triggers otherwise.
void switchTriggers(const ObjectList& trailers, bool onPoint, TrailerUnits& units) {
    const bool trigger = !onPoint;
    for (size_t i = 0; i < trailers.size(); ++i) {
        GameObject* trailer = trailers[i].get();
        if (!trailer) continue;
        // The unit keeps its root's box collider at hand; a bare trailer is looked up.
        TrailerActions* unit = units.at(trailers, i);
        BoxCollider* box = unit ? unit->box() : trailer->getComponent<BoxCollider>();
        if (box) box->isTrigger = trigger;
    }
}

// --- a car's colliders inside a point -----------------------------------------------------

bool PointContacts::holds(const Ref<GameObject>& point) const {
    for (const Pair& p : inside_)
        if (p.point == point) return true;
    return false;
}

// Drops pairs whose collider or point is gone or switched off, so that they do not count as inside
// even if no end contact arrives for them.
void PointContacts::forgetStale() {
    std::erase_if(inside_, [](const Pair& p) {
        const Component* own = p.own.get();
        const GameObject* point = p.point.get();
        return !own || !own->isActiveAndEnabled() || !point || !point->activeInHierarchy();
    });
}

// True only when the first of the car's colliders enters the point. A second collider is recorded
// but returns false, and a repeated pair is not stored twice, so one leave is enough to remove it.
bool PointContacts::enter(const Contact& c) {
    forgetStale();
    const bool first = !holds(c.other);
    for (const Pair& p : inside_)
        if (p.own == c.ownCollider && p.point == c.other) return false;
    inside_.push_back({c.ownCollider, c.other});
    return first;
}

bool PointContacts::leave(const Contact& c) {
    for (size_t i = 0; i < inside_.size(); ++i) {
        if (inside_[i].own == c.ownCollider && inside_[i].point == c.other) {
            inside_.erase(inside_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // Must run before the test below, or a disabled collider would still hold the point. The
    // result is true once none of the car's colliders remains inside.
    forgetStale();
    return !holds(c.other);
}

// --- boarding ------------------------------------------------------------------------------

bool boardPassenger(Train& car, const Ref<GameObject>& other) {
    GameObject* person = other.get();
    if (!person || !person->compareTag(tags::Person)) return false;
    car.shieldTimer = 0.0f;
    person->setTag(tags::AvailablePerson);
    car.Passengers.add(other);
    traceEvent("board").field("car", car.gameObject().tag()).field("person", person->name());
    return true;
}

}  // namespace game
