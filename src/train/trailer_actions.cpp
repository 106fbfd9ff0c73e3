#include "train/trailer_actions.h"

#include <algorithm>

#include "game/game_manager.h"
#include "platform/core/contact.h"
#include "platform/core/prefetch.h"

using namespace convoy;

namespace game {

namespace {
constexpr std::string_view kLooseTag = "DefaultTrailer";
}

void TrailerActions::describe(TypeBuilder<TrailerActions>& t) {
    t.name("TrailerActions")
        .field("isSeatsAdded", &TrailerActions::isSeatsAdded)
        .field("anim", &TrailerActions::anim)
        .field("trailerModelsAnim", &TrailerActions::trailerModelsAnim)
        .field("passengers", &TrailerActions::passengers)
        .field("seats", &TrailerActions::seats)
        .field("TrailerModels", &TrailerActions::TrailerModels)
        .field("blockCollider", &TrailerActions::blockCollider)
        .field("crashFX", &TrailerActions::crashFX)
        .field("isPhysicsActivated", &TrailerActions::isPhysicsActivated)
        .method("ReturnToDefaultPhysics", &TrailerActions::ReturnToDefaultPhysics)
        .method("RemoveEmptyTrailer", &TrailerActions::RemoveEmptyTrailer);
}

void TrailerActions::onCreate() {
    anim = gameObject().getComponent<Animator>();
    box_ = gameObject().getComponent<BoxCollider>();
    body_ = gameObject().getComponent<Rigidbody>();
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    List<int32_t> selected = gm->SelectedCars();
    for (int i = 0; i < TrailerModels.count(); ++i) {
        GameObject* model = TrailerModels[static_cast<size_t>(i)].get();
        if (!model) continue;
        bool chosen = i < selected.count() && selected[static_cast<size_t>(i)] == 1;
        model->setActive(chosen);
    }
}

void TrailerActions::onPhysicsTick() { SeatThePassengers(); }

void TrailerActions::SeatThePassengers() {
    const size_t n = std::min(passengers.size(), seats.size());
    // The riders and seats lie scattered on the heap: a few are looked up and fetched at once,
    // then seated in order, so that their fetches overlap instead of waiting one by one.
    constexpr size_t kBatch = 4;
    for (size_t from = 0; from < n; from += kBatch) {
        const size_t to = std::min(n, from + kBatch);
        GameObject* riders[kBatch];
        GameObject* places[kBatch];
        for (size_t s = from; s < to; ++s) {
            GameObject* p = riders[s - from] = passengers[s].get();
            GameObject* seat = places[s - from] = seats[s].get();
            if (p) prefetchObject(&p->transform());
            if (seat) prefetchObject(&seat->transform());
        }
        for (size_t s = from; s < to; ++s) {
            GameObject* p = riders[s - from];
            GameObject* seat = places[s - from];
            if (!p || !seat) continue;
            Transform& pt = p->transform();
            const Transform& st = seat->transform();
            pt.setPositionAndRotation(moveTowards(pt.position(), st.position(), 100.0f), st.rotation());
        }
    }
}

void TrailerActions::onFrame() {
    SetTrailerModelsAnim();
    if (gameObject().tag() == kLooseTag && !isPhysicsActivated) {
        ActivatePhysics();
        isPhysicsActivated = true;
        invoke("ReturnToDefaultPhysics", 2.0f);
    }
}

void TrailerActions::SetTrailerModelsAnim() {
    if (Animator* a = trailerModelsAnim.get()) a->setBool("isMoving", gameObject().tag() != kLooseTag);
}

void TrailerActions::ActivatePhysics() {
    if (BoxCollider* b = box_.get()) b->isTrigger = false;
    if (Rigidbody* rb = body_.get()) {
        rb->isKinematic = false;
        rb->useGravity = true;
    }
}

void TrailerActions::ReturnToDefaultPhysics() {
    if (BoxCollider* b = box_.get()) b->isTrigger = true;
    if (Rigidbody* rb = body_.get()) {
        rb->isKinematic = true;
        rb->useGravity = false;
    }
}

// A car touches with its body or with a trigger zone on a child (its pick-up zone, which
// bears no tag): either way the car is the rigid body the other collider belongs to.
bool TrailerActions::isCarTouch(const Contact& c) const {
    GameObject* o = c.other.get();
    GameManager* gm = GameManager::instance.get();
    if (!o || !gm) return false;
    if (gm->isCarTag(o->tag())) return true;
    auto* collider = dynamic_cast<Collider*>(c.otherCollider.get());
    Rigidbody* body = collider ? collider->attachedRigidbody() : nullptr;
    return body && gm->isCarTag(body->gameObject().tag());
}

void TrailerActions::carTouched() {
    ReturnToDefaultPhysics();
    if (Animator* a = anim.get()) a->setTrigger("Collect");
    invoke("RemoveEmptyTrailer", 0.5f);
    isPhysicsActivated = false;
}

void TrailerActions::onTriggerBegin(const Contact& c) {
    if (isCarTouch(c)) carTouched();
}

void TrailerActions::onContactBegin(const Contact& c) {
    if (gameObject().tag() == kLooseTag && isCarTouch(c)) carTouched();
}

void TrailerActions::RemoveEmptyTrailer() {
    if (passengers.empty() || !passengers[0].exists()) world().destroy(gameObject());
}

}  // namespace game
