#include "train/player_actions.h"

#include "game/game_manager.h"
#include "level/open_point.h"
#include "platform/anim/anim.h"
#include "platform/core/contact.h"
#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "screens/ui_manager.h"
#include "train/trailer_actions.h"

using namespace convoy;

namespace game {

PlayerActions::PlayerActions() {
    Passengers.reserve(250);
    TrailerParts.reserve(100);
    Seats.reserve(250);
    PositionHistory.reserve(kMaxHistory + 1);
    scratch_.reserve(256);
    units_.reserve(100);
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

void PlayerActions::SeatThePassengers() {
    if (Passengers.empty()) return;
    const size_t last = std::min<size_t>(3, Passengers.size() - 1);
    for (size_t p = 0; p <= last; ++p) {
        GameObject* passenger = Passengers[p].get();
        GameObject* seat = p < Seats.size() ? Seats[p].get() : nullptr;
        if (!passenger || !seat) continue;
        Transform& pt = passenger->transform();
        const Transform& st = seat->transform();
        pt.setPositionAndRotation(moveTowards(pt.position(), st.position(), 100.0f), st.rotation());
    }
}

TrailerActions* PlayerActions::unitAt(size_t i) {
    const Ref<GameObject>& ref = TrailerParts[i];
    GameObject* trailer = ref.get();
    if (!trailer) return nullptr;
    if (i >= units_.size()) units_.resize(i + 1);
    UnitSlot& slot = units_[i];
    if (slot.trailer == ref)
        if (TrailerActions* unit = slot.unit.get(); unit && !unit->isDestroyed()) return unit;
    TrailerActions* unit = trailer->getComponent<TrailerActions>();
    slot.trailer = ref;
    slot.unit = unit;
    return unit;
}

void PlayerActions::AddPassengerToTrailerList() {
    if (TrailerParts.empty()) return;
    const size_t count = Passengers.size();
    for (size_t i = 0; i < TrailerParts.size(); ++i) {
        TrailerActions* unit = unitAt(i);
        if (!unit) continue;
        for (size_t k = 0; k < 4 && k < unit->passengers.size(); ++k) {
            size_t j = 4 + 4 * i + k;
            if (j < count) unit->passengers[k] = Passengers[j];
        }
    }
}

void PlayerActions::TrailerFullCheck() {
    if (isDisqualifiedOn) return;
    isTrailerFull = !Passengers.empty() && Seats.size() < Passengers.size();
}

void PlayerActions::SpawnTrailer() {
    if (!isTrailerFull || isDisqualifiedOn) return;
    GameObject* prefab = _trailerPrefab.root.get();
    if (!prefab) return;
    Vec3 at = TrailerParts.empty() ? transform().position() : _pathSpawnPoint;
    GameObject& trailer = world().spawn(*prefab, at, Quat::identity());
    trailer.setTag(trailerTag());
    TrailerParts.add(trailer.ref());
    GetTrailerSeats();
    isTrailerFull = false;
    traceEvent("trailer.spawn").field("car", gameObject().tag()).field("count", TrailerParts.count());
}

void PlayerActions::GetTrailerSeats() {
    for (const Ref<GameObject>& t : TrailerParts) {
        GameObject* trailer = t.get();
        if (!trailer) continue;
        auto* unit = trailer->getComponent<TrailerActions>();
        if (!unit || unit->isSeatsAdded) continue;
        for (const Ref<GameObject>& seat : unit->seats) {
            Seats.add(seat);
            unit->isSeatsAdded = true;
        }
    }
}

void PlayerActions::PlayerPath() {
    PositionHistory.insert(0, transform().position());
    const int newest = PositionHistory.count() - 1;
    const float step = trailerSpeed * Time::deltaTime();
    int n = 1;
    for (const Ref<GameObject>& t : TrailerParts) {
        GameObject* trailer = t.get();
        if (!trailer) continue;
        int idx = std::clamp(n * trailerDistance, 0, newest);
        Vec3 target = PositionHistory[static_cast<size_t>(idx)];
        _pathSpawnPoint = target;
        Transform& tt = trailer->transform();
        Vec3 p = tt.position();
        Vec3 moved = p + (target - p) * step;
        Vec3 facing = target - moved;
        if (facing.sqrLength() > 1e-12f)
            tt.setPositionAndRotation(moved, Quat::lookRotation(facing, Vec3::up()));
        else
            tt.setPosition(moved);
        ++n;
    }
    if (PositionHistory.count() > kMaxHistory) PositionHistory.removeAt(kMaxHistory);
}

// --- frame tick --------------------------------------------------------------------------

void PlayerActions::onFrame() {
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

void PlayerActions::TrailerTriggerChange() {
    const bool trigger = !isOnPoint;
    for (size_t i = 0; i < TrailerParts.size(); ++i) {
        GameObject* trailer = TrailerParts[i].get();
        if (!trailer) continue;
        // The unit keeps its root's box collider at hand; a bare trailer is looked up.
        TrailerActions* unit = unitAt(i);
        BoxCollider* box = unit ? unit->box() : trailer->getComponent<BoxCollider>();
        if (box) box->isTrigger = trigger;
    }
}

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

void PlayerActions::onTriggerBegin(const Contact& c) {
    GetPassenger(c.other);
    startRoutine(PassengersToAssembly(c.other));
}

void PlayerActions::onTriggerEnd(const Contact& c) {
    if (GameObject* o = c.other.get(); o && o->tag() == "AssemblyPoint") isOnPoint = false;
}

void PlayerActions::GetPassenger(const Ref<GameObject>& other) {
    GameObject* person = other.get();
    if (!person || person->tag() != "Person") return;
    _shieldTimer = 0.0f;
    person->setTag("AvailablePerson");
    Passengers.add(other);
    traceEvent("board").field("car", gameObject().tag()).field("person", person->name());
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
