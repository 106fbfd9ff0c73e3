// The ram: the cut, who takes what, the loose trailers, and the crash, emojis and haptics
// that come with it. Writes the `ram` and `trailer.loose` lines to the trace.
#include "train/ramming.h"

#include "game/tags.h"
#include "platform/audio/audio.h"
#include "platform/core/trace.h"
#include "platform/render/effects.h"
#include "platform/services/haptics.h"
#include "train/player_actions.h"
#include "train/trailer_actions.h"
#include "train/train.h"

using namespace convoy;

namespace game {

namespace {
int indexOf(const ObjectList& list, const GameObject& o) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == &o) return static_cast<int>(i);
    return -1;
}

// An index drawn from 0 up to, not including, count - 1: the last template is never drawn.
void spawnEmoji(const List<TemplateRef>& templates, const Ref<GameObject>& spawner) {
    GameObject* parent = spawner.get();
    if (templates.empty() || !parent) return;
    const int32_t i = convoy::random().range(0, templates.count() - 1);
    if (GameObject* t = templates[static_cast<size_t>(i)].root.get()) parent->world().spawn(*t, parent->transform());
}

// The crash plays at the front of the cut: the car's own effect when its first trailer is
// hit, else the effect of the trailer ahead of the hit one.
void playCrashAtCut(const Train& victim, int k) {
    GameObject* fx = k == 0 ? victim.crashFX.get() : nullptr;
    if (k > 0)
        if (GameObject* front = victim.TrailerParts[static_cast<size_t>(k - 1)].get())
            if (auto* unit = front->getComponent<TrailerActions>()) fx = unit->crashFX.get();
    playCrash(fx);
}

// Every trailer from k on goes loose (when the train had more than one); returns how many
// behind k did.
int loosenFrom(ObjectList& trailers, int k) {
    int loose = 0;
    if (trailers.size() <= 1) return 0;
    for (size_t i = static_cast<size_t>(k); i < trailers.size(); ++i) {
        GameObject* t = trailers[i].get();
        if (!t) continue;
        t->setTag(tags::DefaultTrailer);
        if (TrailerActions* u = t->getComponent<TrailerActions>()) u->isSeatsAdded = false;
        if (i > static_cast<size_t>(k)) ++loose;
    }
    return loose;
}
}  // namespace

void playCrash(GameObject* fx) {
    if (!fx) return;
    if (auto* ps = fx->getComponent<ParticleSystem>(); ps && !ps->isPlaying()) ps->play();
    if (auto* audio = fx->getComponent<AudioSource>(); audio && !audio->isPlaying()) audio->play();
}

void notePlayerHit(GameObject& car, Vec3 at) {
    if (auto* player = car.getComponent<PlayerActions>()) player->NoteTrainHit(at);
}

bool ramTrain(Train& attacker, Train& victim, GameObject& hit, bool emojis) {
    if (victim.isOnPoint || victim.isShieldTrailer) return false;
    const int k = indexOf(victim.TrailerParts, hit);
    TrailerActions* unit = hit.getComponent<TrailerActions>();
    if (k < 0 || !unit) return false;

    attacker.isDisqualifiedOn = true;
    attacker.shieldTimer = 0.0f;
    unit->isSeatsAdded = false;
    playCrashAtCut(victim, k);
    const int loose = loosenFrom(victim.TrailerParts, k);
    hit.setTag(attacker.trailerTag());

    ObjectList& taken = attacker.Passengers;
    attacker.lastTrailerPassengerCount = unit->passengers.count() + taken.count() % 4;
    // The cut comes first: it settles the slots, so that the attacker takes the hit trailer's
    // own passengers and never one the victim still lists.
    victim.CutTrain(k);
    int moved = 0;
    for (size_t s = 0; s < 4 && s < unit->passengers.size(); ++s) {
        if (!unit->passengers[s].exists()) continue;
        taken.add(unit->passengers[s]);
        unit->passengers[s] = {};
        ++moved;
    }

    if (!taken.empty() && (taken.count() % 4 == 0 || attacker.lastTrailerPassengerCount > 4)) {
        attacker.TrailerParts.add(hit.ref());
        for (const Ref<GameObject>& seat : unit->seats) attacker.Seats.add(seat);
    }
    unit->isSeatsAdded = true;
    if (taken.empty()) hit.world().destroy(hit);

    if (emojis) {
        spawnEmoji(attacker.PositiveEmojis, attacker.emojiSpawner);
        spawnEmoji(attacker.NegativeEmojis, victim.emojiSpawner);
    }
    attacker.isDisqualifiedOn = false;
    GameObject& attackerCar = attacker.gameObject();
    GameObject& victimCar = victim.gameObject();
    const Vec3 contact = (attackerCar.transform().position() + hit.transform().position()) * 0.5f;
    notePlayerHit(attackerCar, contact);
    notePlayerHit(victimCar, contact);
    if (attackerCar.getComponent<PlayerActions>() || victimCar.getComponent<PlayerActions>())
        haptics::pulse(haptics::kShortPulseMs);

    traceEvent("ram")
        .field("car", attackerCar.tag())
        .field("victim", victimCar.tag())
        .field("cut", k)
        .field("taken", moved);
    if (loose > 0) traceEvent("trailer.loose").field("car", victimCar.tag()).field("count", loose);
    return true;
}

}  // namespace game
