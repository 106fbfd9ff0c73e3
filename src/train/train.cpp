// The train steps both kinds of car run. The list surgery is in train_lists, the shared
// pieces of a tick in train_steps, the ram in ramming and the pickup in loose_trailers.
#include "train/train.h"

#include "game/tags.h"
#include "level/open_point.h"
#include "platform/anim/anim.h"
#include "platform/core/contact.h"
#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "train/loose_trailers.h"
#include "train/ramming.h"

using namespace convoy;

namespace game {

Train::Train(bool players, bool keepsDanglingSeats) : players_(players), keepsDanglingSeats_(keepsDanglingSeats) {
    Passengers.reserve(250);
    TrailerParts.reserve(100);
    Seats.reserve(250);
    PositionHistory.reserve(kMaxHistory + 1);
    scratch_.reserve(256);
}

void Train::onStart() {
    GetEnemies();
    trailerTag();  // made now, so that no tick has to intern it
}

void Train::GetEnemies() {
    for (const std::string& name : enemyNames) {
        if (GameObject* car = world().findWithTag(name)) Enemies.add(car->ref());
    }
    rivalTags_.of(enemyNames);
}

// --- physics tick ------------------------------------------------------------------------

void Train::onPhysicsTick() {
    RemoveRepeats();
    ShieldTime();
    SeatThePassengers();
    AddPassengerToTrailerList();
#ifdef CONVOY_DEBUG_CHECKS
    if (std::string v = TrainInvariantViolation(); !v.empty()) log::error("train of ", gameObject().tag(), ": ", v);
#endif
    TrailerFullCheck();
    SpawnTrailer();
    TrainPath();
}

void Train::RemoveRepeats() {
    removeRepeats(Passengers, scratch_);
    removeRepeats(TrailerParts, scratch_);
    removeRepeats(Seats, scratch_);
}

void Train::ShieldTime() {
    shieldTimer += Time::deltaTime();
    isShieldTrailer = shieldTimer < shieldTime;
}

void Train::SeatThePassengers() { seatOnCar(Passengers, Seats); }

void Train::AddPassengerToTrailerList() { handOutSlots(TrailerParts, Passengers, units_); }

void Train::TrailerFullCheck() {
    if (isDisqualifiedOn) return;
    isTrailerFull = !Passengers.empty() && Seats.size() < Passengers.size();
}

// A trailer is added when the passengers outnumber the seats: at the car while the train is
// empty, else where the last trailer's recorded target lies.
void Train::SpawnTrailer() {
    if (!isTrailerFull || isDisqualifiedOn) return;
    const Vec3 at = TrailerParts.empty() ? transform().position() : _pathSpawnPoint;
    if (!spawnTrailer(world(), _trailerPrefab, at, trailerTag(), TrailerParts, Seats)) return;
    isTrailerFull = false;
    traceEvent("trailer.spawn").field("car", gameObject().tag()).field("count", TrailerParts.count());
}

void Train::GetTrailerSeats() { countSeatsIn(TrailerParts, Seats); }

void Train::TrainPath() {
    followPath(transform().position(), PositionHistory, TrailerParts, trailerDistance, trailerSpeed, Time::deltaTime(),
               _pathSpawnPoint);
}

// --- frame tick --------------------------------------------------------------------------

void Train::onFrame() {
    points_.forgetStale();
    FocusArrowToAssemblyPoint();
    TrailerEmptyCheck();
    RemoveEmptyTrailer();
    CheckAssemblyPointObject();
    SetScore();
    TrailerTriggerChange();
    SetWheelsParentPosition();
}

void Train::TrailerEmptyCheck() {
    if (!keepsDanglingSeats_) {
        removeMissing(TrailerParts);
        removeMissing(Seats);
    }
    if (Passengers.size() < 4) return;
    isTrailerEmpty = static_cast<float>(Passengers.count()) * 0.25f <= static_cast<float>(TrailerParts.count());
}

void Train::RemoveEmptyTrailer() {
    if (keepsDanglingSeats_) removeMissing(TrailerParts);
    if (!isTrailerEmpty) return;
    if (Seats.size() > 4) Seats.removeRange(Seats.size() - 4, 4);
    if (!TrailerParts.empty()) {
        if (GameObject* last = TrailerParts.back().get()) world().destroy(*last, 0.2f);
        TrailerParts.removeAt(TrailerParts.size() - 1);
        traceEvent("trailer.remove").field("car", gameObject().tag()).field("count", TrailerParts.count());
    }
    isTrailerEmpty = false;
}

void Train::CheckAssemblyPointObject() {
    assemblyPointObject = openAssemblyPoint();
    if (!assemblyPointObject.exists()) isOnPoint = false;
}

void Train::TrailerTriggerChange() { switchTriggers(TrailerParts, isOnPoint, units_); }

// --- contacts ------------------------------------------------------------------------------

void Train::onTriggerBegin(const Contact& c) {
    DisqualifiedTrailers(c.other);
    AddDefaultTrailer(c.other);
    GetPassenger(c.other);
    // The body and the pickup zone each meet the point; one unloading per car.
    if (GameObject* o = c.other.get(); o && o->compareTag(tags::AssemblyPoint) && points_.enter(c))
        startRoutine(PassengersToAssembly(c.other));
}

void Train::onTriggerEnd(const Contact& c) {
    if (GameObject* o = c.other.get(); o && o->compareTag(tags::AssemblyPoint) && points_.leave(c)) isOnPoint = false;
}

void Train::onContactBegin(const Contact& c) { AddEnemyTrailerCollision(c); }

void Train::DisqualifiedTrailers(const Ref<GameObject>& other) {
    GameObject* hit = other.get();
    if (!hit) return;
    for (const tags::CarTags& rival : rivalTags_.of(enemyNames)) {
        if (!hit->compareTag(rival.trailer)) continue;
        GameObject* victimCar = nullptr;
        for (const Ref<GameObject>& e : Enemies)
            if (GameObject* car = e.get(); car && car->compareTag(rival.car)) victimCar = car;
        availableEnemy = victimCar ? victimCar->ref() : Ref<GameObject>();
        Train* victim = victimCar ? victimCar->getComponent<Train>() : nullptr;
        if (!victim) continue;
        // Emojis only when the player's train is one of the two: rivals fight without them.
        if (ramTrain(*this, *victim, *hit, isPlayers() || victim->isPlayers())) return;
    }
}

void Train::AddDefaultTrailer(const Ref<GameObject>& other) {
    if (GameObject* trailer = other.get()) collectLooseTrailer(*this, *trailer);
}

void Train::AddEnemyTrailerCollision(const Contact& collision) { AddDefaultTrailer(collision.other); }

void Train::GetPassenger(const Ref<GameObject>& other) { boardPassenger(*this, other); }

// Delivery: 0.6 s after the car enters the open point, the front passenger leaves the train
// every 0.15 s while the car stays and the point is open, one point of score each.
Routine Train::PassengersToAssembly(Ref<GameObject> other) {
    GameObject* point = other.get();
    if (!point || !point->compareTag(tags::AssemblyPoint)) co_return;
    isOnPoint = true;
    co_await wait(0.6f);
    while (!Passengers.empty() && isOnPoint && assemblyPointObject.exists()) {
        // A passenger destroyed while listed leaves the list without scoring.
        if (GameObject* p = Passengers[0].get()) {
            p->setTag(tags::TransportedPerson);
            Passengers.removeAt(0);
            ++score;
            if (GameObject* follower = scoreFollower())
                if (auto* a = follower->getComponent<Animator>()) a->setTrigger("Increase");
            traceEvent("deliver").field("car", gameObject().tag()).field("score", score);
        } else {
            Passengers.removeAt(0);
        }
        co_await wait(0.15f);
    }
}

}  // namespace game
