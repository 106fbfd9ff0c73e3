#include "train/player_actions.h"

#include "game/game_manager.h"
#include "level/open_point.h"
#include "level/ui_manager.h"
#include "platform/anim/anim.h"
#include "platform/core/contact.h"
#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "train/trailer_actions.h"

using namespace convoy;

namespace game {

PlayerActions::PlayerActions() {
    Passengers.reserve(250);
    TrailerParts.reserve(100);
    Seats.reserve(250);
    PositionHistory.reserve(kMaxHistory + 1);
    scratch_.reserve(256);
}

void PlayerActions::describe(TypeBuilder<PlayerActions>& t) {
    t.name("PlayerActions")
        .field("playerName", &PlayerActions::playerName)
        .field("enemyNames", &PlayerActions::enemyNames)
        .field("playerScore", &PlayerActions::playerScore)
        .field("trailerDistance", &PlayerActions::trailerDistance)
        .field("trailerSpeed", &PlayerActions::trailerSpeed)
        .field("isTrailerFull", &PlayerActions::isTrailerFull)
        .field("isTrailerEmpty", &PlayerActions::isTrailerEmpty)
        .field("isOnPoint", &PlayerActions::isOnPoint)
        .field("isGround", &PlayerActions::isGround)
        .field("isRamp", &PlayerActions::isRamp)
        .field("isRoad", &PlayerActions::isRoad)
        .field("assemblyPointObject", &PlayerActions::assemblyPointObject)
        .field("focusArrow", &PlayerActions::focusArrow)
        .field("emojiSpawner", &PlayerActions::emojiSpawner)
        .field("crashFX", &PlayerActions::crashFX)
        .field("Seats", &PlayerActions::Seats)
        .field("Passengers", &PlayerActions::Passengers)
        .field("TrailerParts", &PlayerActions::TrailerParts)
        .field("Enemies", &PlayerActions::Enemies)
        .field("PositiveEmojis", &PlayerActions::PositiveEmojis)
        .field("NegativeEmojis", &PlayerActions::NegativeEmojis)
        .field("PositionHistory", &PlayerActions::PositionHistory)
        .field("_pathSpawnPoint", &PlayerActions::_pathSpawnPoint)
        .field("_trailerPrefab", &PlayerActions::_trailerPrefab)
        .field("shieldTime", &PlayerActions::shieldTime)
        .field("isShieldTrailer", &PlayerActions::isShieldTrailer)
        .field("_shieldTimer", &PlayerActions::_shieldTimer)
        .field("lastTrailerPassengerCount", &PlayerActions::lastTrailerPassengerCount)
        .field("isDisqualifiedOn", &PlayerActions::isDisqualifiedOn)
        .field("availableEnemy", &PlayerActions::availableEnemy)
        .field("CarModels", &PlayerActions::CarModels)
        .field("wheelsParentObject", &PlayerActions::wheelsParentObject);
}

void PlayerActions::onCreate() { instance = this; }

void PlayerActions::onDestroy() {
    if (instance.get() == this) instance = nullptr;
}

void PlayerActions::onStart() { GetEnemies(); }

void PlayerActions::GetEnemies() {
    for (const std::string& name : enemyNames) {
        if (GameObject* car = world().findWithTag(name)) Enemies.add(car->ref());
    }
}

// --- physics tick ------------------------------------------------------------------------

void PlayerActions::onPhysicsTick() {
    RemoveRepeats();
    ShieldTime();
    SeatThePassengers();
    AddPassengerToTrailerList();
#ifdef CONVOY_DEBUG_CHECKS
    if (std::string v = TrainInvariantViolation(); !v.empty())
        log::error("train of ", gameObject().tag(), ": ", v);
#endif
    TrailerFullCheck();
    SpawnTrailer();
    PlayerPath();
}

void PlayerActions::RemoveRepeats() {
    removeRepeats(Passengers, scratch_);
    removeRepeats(TrailerParts, scratch_);
    removeRepeats(Seats, scratch_);
}

void PlayerActions::ShieldTime() {
    _shieldTimer += Time::deltaTime();
    isShieldTrailer = _shieldTimer < shieldTime;
}

void PlayerActions::SeatThePassengers() { seatOnCar(Passengers, Seats); }

void PlayerActions::AddPassengerToTrailerList() { handOutSlots(TrailerParts, Passengers, units_); }

void PlayerActions::TrailerFullCheck() {
    if (isDisqualifiedOn) return;
    isTrailerFull = !Passengers.empty() && Seats.size() < Passengers.size();
}

void PlayerActions::SpawnTrailer() {
    if (!isTrailerFull || isDisqualifiedOn) return;
    Vec3 at = TrailerParts.empty() ? transform().position() : _pathSpawnPoint;
    if (!spawnTrailer(world(), _trailerPrefab, at, trailerTag(), TrailerParts, Seats)) return;
    isTrailerFull = false;
    traceEvent("trailer.spawn").field("car", gameObject().tag()).field("count", TrailerParts.count());
}

void PlayerActions::GetTrailerSeats() { countSeatsIn(TrailerParts, Seats); }

void PlayerActions::PlayerPath() {
    followPath(transform().position(), PositionHistory, TrailerParts, trailerDistance, trailerSpeed,
               Time::deltaTime(), _pathSpawnPoint);
}

// --- frame tick --------------------------------------------------------------------------

void PlayerActions::onFrame() {
    points_.forgetStale();
    FocusArrowToAssemblyPoint();
    TrailerEmptyCheck();
    RemoveEmptyTrailer();
    CheckAssemblyPointObject();
    SetScore();
    TrailerTriggerChange();
    SetWheelsParentPosition();
}

void PlayerActions::FocusArrowToAssemblyPoint() {
    GameObject* arrow = focusArrow.get();
    if (!arrow) return;
    GameObject* point = assemblyPointObject.get();
    if (point && !Passengers.empty()) {
        arrow->setActive(true);
        Vec3 to = point->transform().position() - arrow->transform().position();
        if (to.sqrLength() > 1e-12f) arrow->transform().setRotation(Quat::lookRotation(to, Vec3::up()));
    } else {
        arrow->setActive(false);
    }
}

void PlayerActions::TrailerEmptyCheck() {
    removeMissing(TrailerParts);
    removeMissing(Seats);
    if (Passengers.size() < 4) return;
    isTrailerEmpty = static_cast<float>(Passengers.count()) * 0.25f <= static_cast<float>(TrailerParts.count());
}

void PlayerActions::RemoveEmptyTrailer() {
    if (!isTrailerEmpty) return;
    if (Seats.size() > 4) Seats.removeRange(Seats.size() - 4, 4);
    if (!TrailerParts.empty()) {
        if (GameObject* last = TrailerParts.back().get()) world().destroy(*last, 0.2f);
        TrailerParts.removeAt(TrailerParts.size() - 1);
        traceEvent("trailer.remove").field("car", gameObject().tag()).field("count", TrailerParts.count());
    }
    isTrailerEmpty = false;
}

void PlayerActions::CheckAssemblyPointObject() {
    assemblyPointObject = openAssemblyPoint();
    if (!assemblyPointObject.exists()) isOnPoint = false;
}

void PlayerActions::SetScore() {
    if (GameManager* gm = GameManager::instance.get()) gm->setPlayerScore(playerScore);
}

void PlayerActions::TrailerTriggerChange() { switchTriggers(TrailerParts, isOnPoint, units_); }

void PlayerActions::SetWheelsParentPosition() {
    GameObject* wheels = wheelsParentObject.get();
    if (!wheels) return;
    struct Place {
        size_t model;
        Vec3 position;
    };
    static constexpr Place places[] = {{1, {0, 0, 0.105f}}, {2, {0, 0, 0.22f}},   {4, {0, 0.08f, 0.07f}},
                                       {5, {0, 0.08f, 0.35f}}, {6, {0, 0, 0.25f}}, {7, {0, 0, 0.07f}}};
    Vec3 at{};
    for (const Place& p : places) {
        GameObject* model = p.model < CarModels.size() ? CarModels[p.model].get() : nullptr;
        if (model && model->activeInHierarchy()) {
            at = p.position;
            break;
        }
    }
    wheels->transform().setLocalPosition(at);
}

// --- contacts ------------------------------------------------------------------------------

TrainView PlayerActions::train() {
    TrainView v;
    v.car = &gameObject();
    v.seats = &Seats;
    v.passengers = &Passengers;
    v.trailers = &TrailerParts;
    v.isOnPoint = &isOnPoint;
    v.isShieldTrailer = &isShieldTrailer;
    v.shieldTimer = &_shieldTimer;
    v.isDisqualifiedOn = &isDisqualifiedOn;
    v.lastTrailerPassengerCount = &lastTrailerPassengerCount;
    v.availableEnemy = &availableEnemy;
    v.crashFX = crashFX;
    v.emojiSpawner = emojiSpawner;
    v.positiveEmojis = &PositiveEmojis;
    v.negativeEmojis = &NegativeEmojis;
    v.trailerTag = trailerTag();
    return v;
}

void PlayerActions::onTriggerBegin(const Contact& c) {
    DisqualifiedTrailers(c.other);
    AddDefaultTrailer(c.other);
    GetPassenger(c.other);
    // The body and the pickup zone each meet the point; one unloading per car.
    if (GameObject* o = c.other.get(); o && o->tag() == "AssemblyPoint" && points_.enter(c))
        startRoutine(PassengersToAssembly(c.other));
}

void PlayerActions::onTriggerEnd(const Contact& c) {
    if (GameObject* o = c.other.get(); o && o->tag() == "AssemblyPoint" && points_.leave(c)) isOnPoint = false;
}

void PlayerActions::onContactBegin(const Contact& c) { AddEnemyTrailerCollision(c); }

void PlayerActions::DisqualifiedTrailers(const Ref<GameObject>& other) {
    GameObject* hit = other.get();
    if (!hit) return;
    const std::string& tag = hit->tag();
    for (const std::string& name : enemyNames) {
        if (tag.size() != name.size() + 7 || tag.compare(0, name.size(), name) != 0 ||
            tag.compare(name.size(), 7, "Trailer") != 0)
            continue;
        GameObject* victimCar = nullptr;
        for (const Ref<GameObject>& e : Enemies)
            if (GameObject* car = e.get(); car && car->tag() == name) victimCar = car;
        availableEnemy = victimCar ? victimCar->ref() : Ref<GameObject>();
        TrainView victim;
        if (!victimCar || !trainOf(*victimCar, victim)) continue;
        TrainView self = train();
        if (ramTrain(self, victim, *hit, true)) return;
    }
}

void PlayerActions::AddDefaultTrailer(const Ref<GameObject>& other) {
    GameObject* trailer = other.get();
    if (!trailer) return;
    TrainView self = train();
    collectLooseTrailer(self, *trailer);
}

void PlayerActions::AddEnemyTrailerCollision(const Contact& collision) { AddDefaultTrailer(collision.other); }

void PlayerActions::GetPassenger(const Ref<GameObject>& other) {
    TrainView self = train();
    boardPassenger(self, other);
}

Routine PlayerActions::PassengersToAssembly(Ref<GameObject> other) {
    GameObject* point = other.get();
    if (!point || point->tag() != "AssemblyPoint") co_return;
    isOnPoint = true;
    co_await wait(0.6f);
    while (!Passengers.empty() && isOnPoint && assemblyPointObject.exists()) {
        // A passenger destroyed while listed leaves the list without scoring.
        if (GameObject* p = Passengers[0].get()) {
            p->setTag("TransportedPerson");
            Passengers.removeAt(0);
            ++playerScore;
            if (UIManager* ui = UIManager::instance.get())
                if (GameObject* follower = ui->playerScoreSceneFollower.get())
                    if (auto* a = follower->getComponent<Animator>()) a->setTrigger("Increase");
            traceEvent("deliver").field("car", gameObject().tag()).field("score", playerScore);
        } else {
            Passengers.removeAt(0);
        }
        co_await wait(0.15f);
    }
}

}  // namespace game
