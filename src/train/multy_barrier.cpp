// Cutting barrier. Needs, from the scene data: the tag "BarrierMulty" on its own object
// (without it the barrier only pushes loose trailers), the car tags in enemyNames, the
// crash effect holder (crashPraticle: a ParticleSystem and an AudioSource) and the emoji
// template shown over the car that lost trailers. A trailer in a train is a trigger, so
// its entry comes as a trigger contact; a loose trailer is solid and dynamic, so while it
// rests against the barrier it gets solid "stay" contacts, one per physics tick.
// The cut works on the player's train (PlayerActions) and on the rivals' (EnemyActions)
// through the same list surgery the trains use themselves (cutTrain).
#include "train/multy_barrier.h"

#include "game/tags.h"
#include "platform/core/contact.h"
#include "platform/core/trace.h"
#include "platform/physics/physics.h"
#include "platform/services/haptics.h"
#include "train/ramming.h"
#include "train/trailer_actions.h"
#include "train/train.h"

using namespace convoy;

namespace game {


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
    carTags_.of(enemyNames);
}

void MultyBarrier::onFrame() { hitCountdownTimer += Time::deltaTime(); }

void MultyBarrier::onTriggerBegin(const Contact& c) {
    if (!gameObject().compareTag(tags::BarrierMulty) || hitCountdownTimer < hitCountdown) return;
    Cut(c);
    hitCountdownTimer = 0.0f;
}

void MultyBarrier::onContactStay(const Contact& c) {
    GameObject* other = c.other.get();
    if (!other || !other->compareTag(tags::DefaultTrailer)) return;
    // Along the ground only: a trailer held against the barrier must still fall onto it.
    if (auto* rb = other->getComponent<Rigidbody>()) {
        const Vec3 push = transform().forward() * -2.0f;
        rb->velocity = {push.x, rb->velocity.y, push.z};
    }
}

void MultyBarrier::Cut(const Contact& c) {
    GameObject* hit = c.other.get();
    if (!hit) return;
    for (const tags::CarTags& name : carTags_.of(enemyNames)) {
        if (!hit->compareTag(name.trailer)) continue;
        // The owner is looked up afresh: a car missing from the level must not make the
        // barrier cut the train it cut last time.
        Ref<GameObject> owner;
        for (const Ref<GameObject>& e : enemies)
            if (GameObject* car = e.get(); car && car->compareTag(name.car)) owner = e;
        if (!owner.exists()) continue;
        availableEnemy = owner;
        GameObject& car = *owner;
        // Thrown back along the ground: a car going up or down the arm must not throw its
        // trailers into the air.
        Vec3 v{};
        if (auto* rb = car.getComponent<Rigidbody>()) v = {rb->velocity.x, 0.0f, rb->velocity.z};
        Train* train = car.getComponent<Train>();
        if (!train) continue;
        if (train->isOnPoint || train->isShieldTrailer) continue;

        train->shieldTimer = 0.0f;
        playCrash(crashPraticle.get());

        const int n = train->TrailerParts.count();
        const int k = train->TrailerParts.indexOf(hit->ref());
        if (k < 0) continue;
        for (int i = k; i < n; ++i) {
            GameObject* t = train->TrailerParts[static_cast<size_t>(i)].get();
            if (!t) continue;
            t->setTag(tags::DefaultTrailer);
            if (auto* box = t->getComponent<BoxCollider>()) box->isTrigger = false;
            if (auto* rb = t->getComponent<Rigidbody>()) rb->velocity = v * -3.0f;
            if (auto* unit = t->getComponent<TrailerActions>()) unit->isSeatsAdded = false;
        }
        train->CutTrain(k);
        notePlayerHit(car, hit->transform().position());
        if (train->isPlayers()) haptics::pulse(haptics::kShortPulseMs);
        if (GameObject* spawner = train->emojiSpawner.get(); spawner && cryEmoji.root.exists())
            world().spawn(*cryEmoji.root, spawner->transform());
        traceEvent("barrier.cut").field("car", name.car.text()).field("cut", n - k).field("at", k);
    }
}

}  // namespace game
