// Shared train steps. They work on the lists and flags a TrainView points at and reach the
// trailers only through their TrailerActions; the ram and the pickup write `ram`,
// `trailer.loose` and `collect` lines to the trace. Nothing allocates on a steady tick:
// the caches and the point pairs keep their room.
#include "train/train_steps.h"

#include <algorithm>

#include "platform/audio/audio.h"
#include "platform/core/object.h"
#include "platform/core/trace.h"
#include "platform/physics/physics.h"
#include "platform/render/effects.h"
#include "platform/services/haptics.h"
#include "train/enemy_actions.h"
#include "train/player_actions.h"
#include "train/trailer_actions.h"

using namespace convoy;

namespace game {

namespace {
constexpr std::string_view kLooseTag = "DefaultTrailer";

TrailerActions* unitOf(GameObject* trailer) { return trailer ? trailer->getComponent<TrailerActions>() : nullptr; }

int indexOf(const ObjectList& list, const GameObject& o) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == &o) return static_cast<int>(i);
    return -1;
}

// An index drawn from 0 up to, not including, count - 1: the last template is never drawn.
void spawnEmoji(const List<TemplateRef>* templates, const Ref<GameObject>& spawner) {
    GameObject* parent = spawner.get();
    if (!templates || templates->empty() || !parent) return;
    const int32_t i = convoy::random().range(0, templates->count() - 1);
    if (GameObject* t = (*templates)[static_cast<size_t>(i)].root.get()) parent->world().spawn(*t, parent->transform());
}
}  // namespace

bool trainOf(GameObject& car, TrainView& out) {
    if (auto* pa = car.getComponent<PlayerActions>()) {
        out = pa->train();
        return true;
    }
    if (auto* ea = car.getComponent<EnemyActions>()) {
        out = ea->train();
        return true;
    }
    return false;
}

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

void handOutSlots(const ObjectList& trailers, const ObjectList& passengers, TrailerUnits& units) {
    if (trailers.empty()) return;
    const size_t count = passengers.size();
    for (size_t i = 0; i < trailers.size(); ++i) {
        TrailerActions* unit = units.at(trailers, i);
        if (!unit) continue;
        for (size_t k = 0; k < 4 && k < unit->passengers.size(); ++k) {
            size_t j = 4 + 4 * i + k;
            if (j < count) unit->passengers[k] = passengers[j];
        }
    }
}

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

GameObject* spawnTrailer(World& world, const TemplateRef& prefab, Vec3 at, std::string_view tag, ObjectList& trailers,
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
        if (facing.sqrLength() > 1e-12f)
            tt.setPositionAndRotation(moved, Quat::lookRotation(facing, Vec3::up()));
        else
            tt.setPosition(moved);
        ++n;
    }
    if (history.count() > kMaxHistory) history.removeAt(kMaxHistory);
}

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

void PointContacts::forgetStale() {
    std::erase_if(inside_, [](const Pair& p) {
        const Component* own = p.own.get();
        const GameObject* point = p.point.get();
        return !own || !own->isActiveAndEnabled() || !point || !point->activeInHierarchy();
    });
}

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
    forgetStale();
    return !holds(c.other);
}

// --- ramming and picking up ---------------------------------------------------------------

void playCrash(GameObject* fx) {
    if (!fx) return;
    if (auto* ps = fx->getComponent<ParticleSystem>(); ps && !ps->isPlaying()) ps->play();
    if (auto* audio = fx->getComponent<AudioSource>(); audio && !audio->isPlaying()) audio->play();
}

void notePlayerHit(GameObject& car, Vec3 at) {
    if (auto* player = car.getComponent<PlayerActions>()) player->NoteTrainHit(at);
}

// NOLINTNEXTLINE(readability-function-size): the whole ram in one place, in the order its steps must run
bool ramTrain(TrainView& attacker, TrainView& victim, GameObject& hit, bool emojis) {
    if (*victim.isOnPoint || *victim.isShieldTrailer) return false;
    const int k = indexOf(*victim.trailers, hit);
    TrailerActions* unit = hit.getComponent<TrailerActions>();
    if (k < 0 || !unit) return false;

    *attacker.isDisqualifiedOn = true;
    *attacker.shieldTimer = 0.0f;
    unit->isSeatsAdded = false;

    GameObject* fx = k == 0 ? victim.crashFX.get() : nullptr;
    if (k > 0)
        if (TrailerActions* front = unitOf((*victim.trailers)[static_cast<size_t>(k - 1)].get())) fx = front->crashFX.get();
    playCrash(fx);

    ObjectList& vt = *victim.trailers;
    int loose = 0;
    if (vt.size() > 1) {
        for (size_t i = static_cast<size_t>(k); i < vt.size(); ++i) {
            GameObject* t = vt[i].get();
            if (!t) continue;
            t->setTag(kLooseTag);
            if (TrailerActions* u = t->getComponent<TrailerActions>()) u->isSeatsAdded = false;
            if (i > static_cast<size_t>(k)) ++loose;
        }
    }
    hit.setTag(attacker.trailerTag);

    ObjectList& taken = *attacker.passengers;
    *attacker.lastTrailerPassengerCount = unit->passengers.count() + taken.count() % 4;
    // The cut comes first: it settles the slots, so that the attacker takes the hit trailer's
    // own passengers and never one the victim still lists.
    cutTrain(*victim.seats, *victim.passengers, vt, k);
    int moved = 0;
    for (size_t s = 0; s < 4 && s < unit->passengers.size(); ++s) {
        if (!unit->passengers[s].exists()) continue;
        taken.add(unit->passengers[s]);
        unit->passengers[s] = {};
        ++moved;
    }

    if (!taken.empty() && (taken.count() % 4 == 0 || *attacker.lastTrailerPassengerCount > 4)) {
        attacker.trailers->add(hit.ref());
        for (const Ref<GameObject>& seat : unit->seats) attacker.seats->add(seat);
    }
    unit->isSeatsAdded = true;
    if (taken.empty()) hit.world().destroy(hit);

    if (emojis) {
        spawnEmoji(attacker.positiveEmojis, attacker.emojiSpawner);
        spawnEmoji(attacker.negativeEmojis, victim.emojiSpawner);
    }
    *attacker.isDisqualifiedOn = false;
    const Vec3 contact = (attacker.car->transform().position() + hit.transform().position()) * 0.5f;
    notePlayerHit(*attacker.car, contact);
    notePlayerHit(*victim.car, contact);
    if (attacker.car->getComponent<PlayerActions>() || victim.car->getComponent<PlayerActions>()) haptics::pulse(haptics::kShortPulseMs);

    traceEvent("ram")
        .field("car", attacker.car->tag())
        .field("victim", victim.car->tag())
        .field("cut", k)
        .field("taken", moved);
    if (loose > 0) traceEvent("trailer.loose").field("car", victim.car->tag()).field("count", loose);
    return true;
}

bool collectLooseTrailer(TrainView& car, GameObject& trailer) {
    if (trailer.tag() != kLooseTag) return false;
    *car.shieldTimer = 0.0f;
    trailer.setTag(car.trailerTag);
    TrailerActions* unit = trailer.getComponent<TrailerActions>();
    int moved = 0;
    if (unit) {
        for (size_t s = 0; s < 4 && s < unit->passengers.size(); ++s) {
            if (!unit->passengers[s].exists()) continue;
            car.passengers->add(unit->passengers[s]);
            unit->passengers[s] = {};
            ++moved;
        }
    }
    if (!car.passengers->empty()) {
        car.trailers->add(trailer.ref());
        countSeatsIn(*car.trailers, *car.seats);
    } else {
        trailer.world().destroy(trailer);
    }
    if (unit) unit->isSeatsAdded = true;
    traceEvent("collect").field("car", car.car->tag()).field("passengers", moved);
    return true;
}

bool boardPassenger(TrainView& car, const Ref<GameObject>& other) {
    GameObject* person = other.get();
    if (!person || person->tag() != "Person") return false;
    *car.shieldTimer = 0.0f;
    person->setTag("AvailablePerson");
    car.passengers->add(other);
    traceEvent("board").field("car", car.car->tag()).field("person", person->name());
    return true;
}

}  // namespace game
