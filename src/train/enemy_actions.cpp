// The rival's train component. The list steps, the ram and the pickup are the shared ones
// of train_steps; what differs from the player's train is here: the trailer tag from
// `playerName`, the score slot and label chosen by the object's name, the purge that keeps
// dangling seat markers, and the ram without emojis when the victim is another rival.
#include "train/enemy_actions.h"

#include "game/game_manager.h"
#include "level/open_point.h"
#include "level/point_spawner_manual.h"
#include "level/ui_manager.h"
#include "platform/anim/anim.h"
#include "platform/core/contact.h"
#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "train/player_actions.h"
#include "train/trailer_actions.h"

using namespace convoy;

namespace game {

EnemyActions::EnemyActions() {
    _passengers.reserve(250);
    TrailerParts.reserve(100);
    _seats.reserve(250);
    PositionHistory.reserve(PlayerActions::kMaxHistory + 1);
    scratch_.reserve(256);
    trailerTag_.reserve(32);
}

void EnemyActions::describe(TypeBuilder<EnemyActions>& t) {
    t.name("EnemyActions")
        .field("playerName", &EnemyActions::playerName)
        .field("enemyNames", &EnemyActions::enemyNames)
        .field("trailerDistance", &EnemyActions::trailerDistance)
        .field("enemyScore", &EnemyActions::enemyScore)
        .field("trailerSpeed", &EnemyActions::trailerSpeed)
        .field("isTrailerFull", &EnemyActions::isTrailerFull)
        .field("isTrailerEmpty", &EnemyActions::isTrailerEmpty)
        .field("isOnPoint", &EnemyActions::isOnPoint)
        .field("assemblyPointObject", &EnemyActions::assemblyPointObject)
        .field("emojiSpawner", &EnemyActions::emojiSpawner)
        .field("availablePerson", &EnemyActions::availablePerson)
        .field("_pathSpawnPoint", &EnemyActions::_pathSpawnPoint)
        .field("PositionHistory", &EnemyActions::PositionHistory)
        .field("_trailerPrefab", &EnemyActions::_trailerPrefab)
        .field("_seats", &EnemyActions::_seats)
        .field("_passengers", &EnemyActions::_passengers)
        .field("TrailerParts", &EnemyActions::TrailerParts)
        .field("enemies", &EnemyActions::enemies)
        .field("PositiveEmojis", &EnemyActions::PositiveEmojis)
        .field("NegativeEmojis", &EnemyActions::NegativeEmojis)
        .field("lastTrailerPassengerCount", &EnemyActions::lastTrailerPassengerCount)
        .field("shieldTimer", &EnemyActions::shieldTimer)
        .field("shieldTime", &EnemyActions::shieldTime)
        .field("isShieldTrailer", &EnemyActions::isShieldTrailer)
        .field("isDisqualifiedOn", &EnemyActions::isDisqualifiedOn)
        .field("availableEnemy", &EnemyActions::availableEnemy)
        .field("crashFX", &EnemyActions::crashFX);
}

TrainView EnemyActions::train() {
    if (trailerTag_.size() != playerName.size() + 7 || trailerTag_.compare(0, playerName.size(), playerName) != 0) {
        trailerTag_.assign(playerName);
        trailerTag_ += "Trailer";
    }
    TrainView v;
    v.car = &gameObject();
    v.seats = &_seats;
    v.passengers = &_passengers;
    v.trailers = &TrailerParts;
    v.isOnPoint = &isOnPoint;
    v.isShieldTrailer = &isShieldTrailer;
    v.shieldTimer = &shieldTimer;
    v.isDisqualifiedOn = &isDisqualifiedOn;
    v.lastTrailerPassengerCount = &lastTrailerPassengerCount;
    v.availableEnemy = &availableEnemy;
    v.crashFX = crashFX;
    v.emojiSpawner = emojiSpawner;
    v.positiveEmojis = &PositiveEmojis;
    v.negativeEmojis = &NegativeEmojis;
    v.trailerTag = trailerTag_;
    return v;
}

void EnemyActions::onStart() { GetEnemies(); }

void EnemyActions::GetEnemies() {
    for (const std::string& name : enemyNames) {
        if (GameObject* car = world().findWithTag(name)) enemies.add(car->ref());
    }
}

// --- physics tick ------------------------------------------------------------------------

void EnemyActions::onPhysicsTick() {
    RemoveRepeats();
    ShieldTime();
    SeatThePassengers();
    AddPassengerToTrailerList();
#ifdef CONVOY_DEBUG_CHECKS
    if (std::string v = TrainInvariantViolation(); !v.empty()) log::error("train of ", gameObject().tag(), ": ", v);
#endif
    TrailerFullCheck();
    SpawnTrailer();
    EnemyPath();
}

void EnemyActions::RemoveRepeats() {
    removeRepeats(_passengers, scratch_);
    removeRepeats(TrailerParts, scratch_);
    removeRepeats(_seats, scratch_);
}

void EnemyActions::ShieldTime() {
    shieldTimer += Time::deltaTime();
    isShieldTrailer = shieldTimer < shieldTime;
}

void EnemyActions::SeatThePassengers() { seatOnCar(_passengers, _seats); }

void EnemyActions::AddPassengerToTrailerList() { handOutSlots(TrailerParts, _passengers, units_); }

void EnemyActions::TrailerFullCheck() {
    if (isDisqualifiedOn) return;
    isTrailerFull = !_passengers.empty() && _seats.size() < _passengers.size();
}

void EnemyActions::SpawnTrailer() {
    if (!isTrailerFull || isDisqualifiedOn) return;
    const Vec3 at = TrailerParts.empty() ? transform().position() : _pathSpawnPoint;
    const TrainView self = train();
    if (!spawnTrailer(world(), _trailerPrefab, at, self.trailerTag, TrailerParts, _seats)) return;
    isTrailerFull = false;
    traceEvent("trailer.spawn").field("car", gameObject().tag()).field("count", TrailerParts.count());
}

void EnemyActions::GetTrailerSeats() { countSeatsIn(TrailerParts, _seats); }

void EnemyActions::EnemyPath() {
    followPath(transform().position(), PositionHistory, TrailerParts, trailerDistance, trailerSpeed, Time::deltaTime(),
               _pathSpawnPoint);
}

std::string EnemyActions::TrainInvariantViolation() const {
    return trainInvariantViolation(_seats, _passengers, TrailerParts);
}

// --- frame tick --------------------------------------------------------------------------

void EnemyActions::onFrame() {
    points_.forgetStale();
    TrailerEmptyCheck();
    RemoveEmptyTrailer();
    CheckAssemblyPointObject();
    SetScore();
    TrailerTriggerChange();
}

void EnemyActions::TrailerEmptyCheck() {
    if (_passengers.size() < 4) return;
    isTrailerEmpty = static_cast<float>(_passengers.count()) * 0.25f <= static_cast<float>(TrailerParts.count());
}

void EnemyActions::RemoveEmptyTrailer() {
    removeMissing(TrailerParts);
    if (!isTrailerEmpty) return;
    if (_seats.size() > 4) _seats.removeRange(_seats.size() - 4, 4);
    if (!TrailerParts.empty()) {
        if (GameObject* last = TrailerParts.back().get()) world().destroy(*last, 0.2f);
        TrailerParts.removeAt(TrailerParts.size() - 1);
        traceEvent("trailer.remove").field("car", gameObject().tag()).field("count", TrailerParts.count());
    }
    isTrailerEmpty = false;
}

void EnemyActions::CheckAssemblyPointObject() {
    assemblyPointObject = openAssemblyPoint();
    if (!assemblyPointObject.exists()) isOnPoint = false;
}

int EnemyActions::scoreSlot() const {
    static constexpr std::string_view names[] = {"EnemyOne", "EnemyTwo", "EnemyThree", "EnemyFour"};
    const std::string& own = gameObject().name();
    for (int i = 0; i < 4; ++i)
        if (own == names[i]) return i;
    return -1;
}

void EnemyActions::SetScore() {
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    switch (scoreSlot()) {
    case 0: gm->setEnemyOneScore(enemyScore); break;
    case 1: gm->setEnemyTwoScore(enemyScore); break;
    case 2: gm->setEnemyThreeScore(enemyScore); break;
    case 3: gm->setEnemyFourScore(enemyScore); break;
    default: break;
    }
}

void EnemyActions::TrailerTriggerChange() { switchTriggers(TrailerParts, isOnPoint, units_); }

// --- contacts ------------------------------------------------------------------------------

void EnemyActions::onTriggerBegin(const Contact& c) {
    DisqualifiedTrailers(c.other);
    AddDefaultTrailer(c.other);
    GetPassenger(c.other);
    // The body and the pickup zone each meet the point; one unloading per car.
    if (GameObject* o = c.other.get(); o && o->tag() == "AssemblyPoint" && points_.enter(c))
        startRoutine(PassengersToAssembly(c.other));
}

void EnemyActions::onTriggerEnd(const Contact& c) {
    if (GameObject* o = c.other.get(); o && o->tag() == "AssemblyPoint" && points_.leave(c)) isOnPoint = false;
}

void EnemyActions::onContactBegin(const Contact& c) { AddEnemyTrailerCollision(c); }

void EnemyActions::DisqualifiedTrailers(const Ref<GameObject>& other) {
    GameObject* hit = other.get();
    if (!hit) return;
    const std::string& tag = hit->tag();
    for (const std::string& name : enemyNames) {
        if (tag.size() != name.size() + 7 || tag.compare(0, name.size(), name) != 0 ||
            tag.compare(name.size(), 7, "Trailer") != 0)
            continue;
        GameObject* victimCar = nullptr;
        for (const Ref<GameObject>& e : enemies)
            if (GameObject* car = e.get(); car && car->tag() == name) victimCar = car;
        availableEnemy = victimCar ? victimCar->ref() : Ref<GameObject>();
        TrainView victim;
        if (!victimCar || !trainOf(*victimCar, victim)) continue;
        // Emojis only when the player's train is cut: rivals fight without them.
        const bool player = victimCar->getComponent<PlayerActions>() != nullptr;
        TrainView self = train();
        if (ramTrain(self, victim, *hit, player)) return;
    }
}

void EnemyActions::AddDefaultTrailer(const Ref<GameObject>& other) {
    GameObject* trailer = other.get();
    if (!trailer) return;
    TrainView self = train();
    collectLooseTrailer(self, *trailer);
}

void EnemyActions::AddEnemyTrailerCollision(const Contact& collision) { AddDefaultTrailer(collision.other); }

void EnemyActions::GetPassenger(const Ref<GameObject>& other) {
    TrainView self = train();
    boardPassenger(self, other);
}

Routine EnemyActions::PassengersToAssembly(Ref<GameObject> other) {
    GameObject* point = other.get();
    if (!point || point->tag() != "AssemblyPoint") co_return;
    isOnPoint = true;
    co_await wait(0.6f);
    while (!_passengers.empty() && isOnPoint && assemblyPointObject.exists()) {
        // A passenger destroyed while listed leaves the list without scoring.
        if (GameObject* p = _passengers[0].get()) {
            p->setTag("TransportedPerson");
            _passengers.removeAt(0);
            ++enemyScore;
            if (UIManager* ui = UIManager::instance.get()) {
                const UIManager::ObjectRef* followers[] = {&ui->enemyOneScoreSceneFollower, &ui->enemyTwoScoreSceneFollower,
                                                &ui->enemyThreeScoreSceneFollower, &ui->enemyFourScoreSceneFollower};
                if (const int slot = scoreSlot(); slot >= 0)
                    if (GameObject* follower = followers[slot]->get())
                        if (auto* a = follower->getComponent<Animator>()) a->setTrigger("Increase");
            }
            traceEvent("deliver").field("car", gameObject().tag()).field("score", enemyScore);
        } else {
            _passengers.removeAt(0);
        }
        co_await wait(0.15f);
    }
}

}  // namespace game
