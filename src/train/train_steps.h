#pragma once
// Pieces of a train's tick: seating, the slot hand-out, spawning and following, trigger
// switching, the count of a car's colliders inside a point, and boarding. Nothing here keeps
// state across frames but small caches.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/contact.h"
#include "platform/core/tag.h"
#include "platform/core/world.h"
#include "train/train_lists.h"

namespace game {

class TrailerActions;
class Train;

// The unit on trailers[i] (its first TrailerActions), looked up again only when another
// object comes to stand at i or the unit found before is gone.
class TrailerUnits {
public:
    TrailerUnits() { slots_.reserve(100); }
    TrailerActions* at(const ObjectList& trailers, size_t i);

private:
    struct Slot {
        convoy::Ref<convoy::GameObject> trailer;
        convoy::Ref<TrailerActions> unit;
    };
    std::vector<Slot> slots_;
};

// The first four passengers sit on the car's own four seat markers.
void seatOnCar(const ObjectList& passengers, const ObjectList& seats);
// Passenger 4 + 4i + k rides in slot k of trailer i; slots past the list keep what they hold.
void handOutSlots(const ObjectList& trailers, const ObjectList& passengers, TrailerUnits& units);
// Appends the seat markers of every listed trailer whose markers are not counted in yet.
void countSeatsIn(const ObjectList& trailers, ObjectList& seats);
// A copy of the trailer template at the spawn point, tagged and listed, its seats counted in.
convoy::GameObject* spawnTrailer(convoy::World& world, const convoy::TemplateRef& prefab, convoy::Vec3 at,
                                 convoy::TagId tag, ObjectList& trailers, ObjectList& seats);
// Records the car's position and drags each existing trailer towards the point recorded
// n × distance ticks ago; returns the last trailer's target in `pathSpawnPoint`.
void followPath(convoy::Vec3 carPosition, convoy::List<convoy::Vec3>& history, const ObjectList& trailers,
                int32_t distance, float speed, float seconds, convoy::Vec3& pathSpawnPoint);
// Trailers are solid while their car stands in a point, triggers everywhere else.
void switchTriggers(const ObjectList& trailers, bool onPoint, TrailerUnits& units);

// The car's colliders (body and pickup zone) each meet an assembly point on their own;
// the car counts as inside from the first one's entry to the last one's exit.
class PointContacts {
public:
    PointContacts() { inside_.reserve(8); }
    // True when this is the first of the car's colliders inside that point.
    bool enter(const convoy::Contact& c);
    // True when the last of the car's colliders inside that point has left it.
    bool leave(const convoy::Contact& c);
    // Forgets pairs whose collider or point is gone or switched off (those end without an exit event).
    void forgetStale();
    int count() const { return static_cast<int>(inside_.size()); }

private:
    bool holds(const convoy::Ref<convoy::GameObject>& point) const;
    struct Pair {
        convoy::Ref<convoy::Component> own;
        convoy::Ref<convoy::GameObject> point;
    };
    std::vector<Pair> inside_;
};

// A waiting person ("Person") the car drove into joins its passengers, tagged
// "AvailablePerson", and the shield starts again; anything else is left alone.
bool boardPassenger(Train& car, const convoy::Ref<convoy::GameObject>& other);

}  // namespace game
