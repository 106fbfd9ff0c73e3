#include "train/trailer_actions.h"

#include <algorithm>
#include <cmath>

#include "game/game_manager.h"
#include "platform/core/contact.h"
#include "platform/core/prefetch.h"

using namespace convoy;

namespace game {

namespace {
constexpr std::string_view kLooseTag = "DefaultTrailer";
// A trailer resting on something moves up or down slower than this (world units per second).
constexpr float kRestingSpeed = 1.0f;
// A contact whose normal is at least this steep holds the trailer up (or presses it down).
constexpr float kFloorNormal = 0.7f;
// How long a trailer still in the air after its tumble may fall on: 3 s of physics ticks.
constexpr int32_t kMaxFallTicks = 150;
// Held up for this many physics steps running: the step of a hard landing still sinks it in.
constexpr int32_t kLandedSteps = 3;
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
        .method("EndTumble", &TrailerActions::EndTumble)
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
        // The selection flags run parallel to TrailerModels; a model beyond the end of the flags
        // is hidden.
        bool chosen = i < selected.count() && selected[static_cast<size_t>(i)] == 1;
        model->setActive(chosen);
    }
}

void TrailerActions::onPhysicsTick() {
    SeatThePassengers();
    if (fallTicks_ >= 0) freezeOnceOnTheGround(false);
    floorSteps_ = stepsOnTheFloor();
    touchedFloor_ = false;  // the coming step's contacts tell again
}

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
        invoke("EndTumble", 2.0f);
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

// Leaves isPhysicsActivated set, so a trailer still loose after its two seconds does not start
// tumbling again on the next frame.
void TrailerActions::ReturnToDefaultPhysics() {
    if (BoxCollider* b = box_.get()) b->isTrigger = true;
    if (Rigidbody* rb = body_.get()) {
        rb->isKinematic = true;
        rb->useGravity = false;
    }
}

void TrailerActions::EndTumble() { freezeOnceOnTheGround(true); }

// A loose trailer freezes only on the ground, where every car can reach it: one that is still
// in the air when its tumble is over (thrown up by a ram or a barrier) falls on under physics
// until it lands, and one that has not landed after kMaxFallTicks is set down on whatever lies
// below it. A trailer back in a train froze when the car took it; at its tumble's end it
// freezes again, as it always did, and its train moves it from then on.
void TrailerActions::freezeOnceOnTheGround(bool tumbleOver) {
    if (gameObject().tag() != kLooseTag) {
        if (tumbleOver) ReturnToDefaultPhysics();
        fallTicks_ = -1;
    } else if (isOnGround()) {
        fallTicks_ = -1;
        ReturnToDefaultPhysics();
    } else if (fallTicks_ >= kMaxFallTicks) {
        fallTicks_ = -1;
        setDownOnGroundBelow();
        ReturnToDefaultPhysics();
    } else {
        fallTicks_ = std::max(fallTicks_, 0) + 1;
    }
}

bool TrailerActions::isOnGround() const {
    const Rigidbody* rb = body_.get();
    return stepsOnTheFloor() >= kLandedSteps && (!rb || std::abs(rb->velocity.y) < kRestingSpeed);
}

// A ray from a unit over the trailer's foot, past its own box, to the first solid below; its
// lowest point is put there. Over nothing at all it stays where it is.
void TrailerActions::setDownOnGroundBelow() {
    BoxCollider* b = box_.get();
    if (!b) return;
    PhysicsWorld& physics = world().system<PhysicsWorld>();
    RaycastOptions solid;
    solid.hitTriggers = false;
    solid.ignoreBody = body_.get();
    constexpr float kAbove = 1.0f;
    RaycastHit hit;
    Vec3 min, max;
    Transform& t = gameObject().transform();
    if (!physics.raycast(t.position() + Vec3{0, kAbove, 0}, Vec3::down(), 1000.0f, hit, solid)) return;
    if (!physics.colliderBounds(*b, min, max)) return;
    t.setPosition(t.position() + Vec3{0, hit.point.y - min.y, 0});
}

void TrailerActions::noteFloorTouch(const Contact& c) {
    if (std::abs(c.normal.y) >= kFloorNormal && !isCarTouch(c)) touchedFloor_ = true;
}

// A car touches with its body or with a trigger zone on a child (its pick-up zone, which
// bears no tag): either way the car is the rigid body the other collider belongs to.
bool TrailerActions::isCarTouch(const Contact& c) const {
    GameObject* o = c.other.get();
    GameManager* gm = GameManager::instance.get();
    if (!o || !gm) return false;
    if (gm->isCarTag(o->tag())) return true;
    auto* collider = componentCast<Collider>(c.otherCollider.get());
    Rigidbody* body = collider ? collider->attachedRigidbody() : nullptr;
    return body && gm->isCarTag(body->gameObject().tag());
}

void TrailerActions::carTouched() {
    ReturnToDefaultPhysics();
    if (Animator* a = anim.get()) a->setTrigger("Collect");
    invoke("RemoveEmptyTrailer", 0.5f);
    isPhysicsActivated = false;
    fallTicks_ = -1;
}

void TrailerActions::onTriggerBegin(const Contact& c) {
    if (isCarTouch(c)) carTouched();
}

void TrailerActions::onContactBegin(const Contact& c) {
    if (gameObject().tag() == kLooseTag && isCarTouch(c)) carTouched();
    noteFloorTouch(c);
}

void TrailerActions::onContactStay(const Contact& c) { noteFloorTouch(c); }

void TrailerActions::RemoveEmptyTrailer() {
    if (passengers.empty() || !passengers[0].exists()) world().destroy(gameObject());
}

}  // namespace game
