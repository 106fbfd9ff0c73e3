// Cutting barrier. Needs, from the scene data: the tag "BarrierMulty" on its own object
// (without it the barrier only pushes loose trailers), the car tags in enemyNames, the
// crash effect holder (crashPraticle: a ParticleSystem and an AudioSource) and the emoji
// template shown over the car that lost trailers. A trailer in a train is a trigger, so
// its entry comes as a trigger contact; a loose trailer is solid and dynamic, so while it
// rests against the barrier it gets solid "stay" contacts, one per physics tick.
// The cut works on the player's train (PlayerActions) and on the rivals' (EnemyActions)
// through the same list surgery the trains use themselves (cutTrain).
#include "train/multy_barrier.h"

#include "platform/audio/audio.h"
#include "platform/core/contact.h"
#include "platform/core/trace.h"
#include "platform/physics/physics.h"
#include "platform/render/effects.h"
#include "platform/services/haptics.h"
#include "train/player_actions.h"
#include "train/trailer_actions.h"
#include "train/train_steps.h"

using namespace convoy;

namespace game {

namespace {
constexpr std::string_view kBarrierTag = "BarrierMulty";
constexpr std::string_view kLooseTag = "DefaultTrailer";

// tag is `name` followed by "Trailer".
bool isTrailerOf(std::string_view tag, std::string_view name) {
    constexpr std::string_view suffix = "Trailer";
    return tag.size() == name.size() + suffix.size() && tag.starts_with(name) && tag.ends_with(suffix);
}
}  // namespace

void MultyBarrier::describe(TypeBuilder<MultyBarrier>& t) {
    t.name("MultyBarrier")
        .field("enemyNames", &MultyBarrier::enemyNames)
        .field("enemies", &MultyBarrier::enemies)
        .field("crashPraticle", &MultyBarrier::crashPraticle)
        .field("cryEmoji", &MultyBarrier::cryEmoji)
        .field("availableEnemy", &MultyBarrier::availableEnemy)
        .field("hitCountdown", &MultyBarrier::hitCountdown)
        .field("hitCountdownTimer", &MultyBarrier::hitCountdownTimer);
}

void MultyBarrier::onStart() {
    for (const std::string& name : enemyNames)
        if (GameObject* car = world().findWithTag(name)) enemies.add(car->ref());
}

void MultyBarrier::onFrame() { hitCountdownTimer += Time::deltaTime(); }

void MultyBarrier::onTriggerBegin(const Contact& c) {
    if (gameObject().tag() != kBarrierTag || hitCountdownTimer < hitCountdown) return;
    Cut(c);
    hitCountdownTimer = 0.0f;
}

void MultyBarrier::onContactStay(const Contact& c) {
    GameObject* other = c.other.get();
    if (!other || other->tag() != kLooseTag) return;
    // Along the ground only: a trailer held against the barrier must still fall onto it.
    if (auto* rb = other->getComponent<Rigidbody>()) {
        const Vec3 push = transform().forward() * -2.0f;
        rb->velocity = {push.x, rb->velocity.y, push.z};
    }
}

void MultyBarrier::Cut(const Contact& c) {
    GameObject* hit = c.other.get();
    if (!hit) return;
    for (const std::string& name : enemyNames) {
        if (!isTrailerOf(hit->tag(), name)) continue;
        // The owner is looked up afresh: a car missing from the level must not make the
        // barrier cut the train it cut last time.
        Ref<GameObject> owner;
        for (const Ref<GameObject>& e : enemies)
            if (GameObject* car = e.get(); car && car->tag() == name) owner = e;
        if (!owner.exists()) continue;
        availableEnemy = owner;
        GameObject& car = *owner;
        // Thrown back along the ground: a car going up or down the arm must not throw its
        // trailers into the air.
        Vec3 v{};
        if (auto* rb = car.getComponent<Rigidbody>()) v = {rb->velocity.x, 0.0f, rb->velocity.z};
        TrainView train;
        if (!trainOf(car, train)) continue;
        if (*train.isOnPoint || *train.isShieldTrailer) continue;

        *train.shieldTimer = 0.0f;
        if (GameObject* fx = crashPraticle.get()) {
            if (auto* ps = fx->getComponent<ParticleSystem>(); ps && !ps->isPlaying()) ps->play();
            if (auto* au = fx->getComponent<AudioSource>(); au && !au->isPlaying()) au->play();
        }

        const int n = train.trailers->count();
        const int k = train.trailers->indexOf(hit->ref());
        if (k < 0) continue;
        for (int i = k; i < n; ++i) {
            GameObject* t = (*train.trailers)[static_cast<size_t>(i)].get();
            if (!t) continue;
            t->setTag(kLooseTag);
            if (auto* box = t->getComponent<BoxCollider>()) box->isTrigger = false;
            if (auto* rb = t->getComponent<Rigidbody>()) rb->velocity = v * -3.0f;
            if (auto* unit = t->getComponent<TrailerActions>()) unit->isSeatsAdded = false;
        }
        cutTrain(*train.seats, *train.passengers, *train.trailers, k);
        notePlayerHit(car, hit->transform().position());
        if (car.getComponent<PlayerActions>()) haptics::pulse(haptics::kShortPulseMs);
        if (GameObject* spawner = train.emojiSpawner.get(); spawner && cryEmoji.root.exists())
            world().spawn(*cryEmoji.root, spawner->transform());
        traceEvent("barrier.cut").field("car", name).field("cut", n - k).field("at", k);
    }
}

}  // namespace game
