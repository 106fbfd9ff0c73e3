#pragma once
// Steps every car's train runs the same way, whoever drives it: seating, the slot hand-out,
// spawning and following, trigger switching, the count of a car's colliders inside a point,
// and the two contacts that move trailers between trains: ramming a train and picking up a
// loose trailer. The player's and the rivals' train components keep their own fields and
// hand them in as a TrainView; nothing here keeps state across frames but small caches.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/contact.h"
#include "platform/core/world.h"
#include "train/train_lists.h"

namespace game {

class TrailerActions;

// One car's train as the shared steps see it: the owning component's own fields.
struct TrainView {
    convoy::GameObject* car = nullptr;
    ObjectList* seats = nullptr;
    ObjectList* passengers = nullptr;
    ObjectList* trailers = nullptr;
    bool* isOnPoint = nullptr;
    bool* isShieldTrailer = nullptr;
    float* shieldTimer = nullptr;
    bool* isDisqualifiedOn = nullptr;
    int32_t* lastTrailerPassengerCount = nullptr;
    convoy::Ref<convoy::GameObject>* availableEnemy = nullptr;
    convoy::Ref<convoy::GameObject> crashFX;
    convoy::Ref<convoy::GameObject> emojiSpawner;
    const convoy::List<convoy::TemplateRef>* positiveEmojis = nullptr;
    const convoy::List<convoy::TemplateRef>* negativeEmojis = nullptr;
    std::string_view trailerTag;  // what this train's trailers are tagged
};

// The train of the car `car` (its PlayerActions or EnemyActions); false when it has none.
bool trainOf(convoy::GameObject& car, TrainView& out);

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
                                 std::string_view tag, ObjectList& trailers, ObjectList& seats);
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
    // Forgets pairs whose collider or point is gone or switched off (those end unheard).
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

// Tells the player's train, when `car` is the player's, that a ram or cut touched at `at`.
void notePlayerHit(convoy::GameObject& car, convoy::Vec3 at);
// The attacker drove into trailer `hit` of the victim's train: unless the victim stands in
// a point or is shielded, the victim's train is cut at that trailer, the attacker takes its
// passengers (and the trailer itself when its count says so), the trailers behind it are
// let loose, and with `emojis` each side gets an emoji. Returns whether the train was cut.
// A trailer that bears the victim's tag but is no longer in its train is left alone.
bool ramTrain(TrainView& attacker, TrainView& victim, convoy::GameObject& hit, bool emojis);

// The car touched a loose trailer ("DefaultTrailer"): it joins the car's train with the
// passengers still riding in it, or is destroyed when the car then carries nobody.
bool collectLooseTrailer(TrainView& car, convoy::GameObject& trailer);

// A waiting person ("Person") the car drove into joins its passengers, tagged
// "AvailablePerson", and the shield starts again; anything else is left alone.
bool boardPassenger(TrainView& car, const convoy::Ref<convoy::GameObject>& other);

// Plays the particle effect and the sound of a crash-effect object unless already playing.
void playCrash(convoy::GameObject* fx);

}  // namespace game
