#include "level/passenger.h"

#include <algorithm>

#include "game/game_manager.h"
#include "game/tags.h"
#include "platform/audio/audio.h"
#include "level/open_point.h"
#include "platform/core/contact.h"
#include "platform/physics/physics.h"

using namespace convoy;

namespace game {

namespace {
// A car meets people through its pick-up zone, an untagged trigger on a child of the car:
// the car on the other side is then the rigid body that collider belongs to.
template <class IsCar>
bool otherIsCar(const Contact& c, IsCar isCar) {
    GameObject* other = c.other.get();
    if (!other) return false;
    if (isCar(other->tagId())) return true;
    auto* collider = componentCast<Collider>(c.otherCollider.get());
    Rigidbody* body = collider ? collider->attachedRigidbody() : nullptr;
    return body && &body->gameObject() != other && isCar(body->gameObject().tagId());
}
}  // namespace

void Passenger::describe(TypeBuilder<Passenger>& t) {
    t.name("Passenger")
        .field("_moveSpeed", &Passenger::_moveSpeed)
        .field("_trails", &Passenger::_trails)
        .field("pointMoveTime", &Passenger::pointMoveTime)
        .field("_anim", &Passenger::_anim)
        .field("isMoving", &Passenger::isMoving)
        .field("onPoint", &Passenger::onPoint)
        .field("subCollider", &Passenger::subCollider)
        .field("target", &Passenger::target)
        .field("soundOfAssemblyTransport", &Passenger::soundOfAssemblyTransport)
        .field("soundOfcPickUp", &Passenger::soundOfcPickUp)
        .field("FXOfcPickUp", &Passenger::FXOfcPickUp)
        .field("isOnAssemblySoundPlay", &Passenger::isOnAssemblySoundPlay);
}

Passenger::State Passenger::state() const {
    if (stateAnyTagChanges_ == GameObject::anyTagChanges()) return state_;
    const GameObject& o = gameObject();
    stateAnyTagChanges_ = GameObject::anyTagChanges();
    if (stateTagChanges_ == o.tagChanges()) return state_;
    const TagId tag = o.tagId();
    state_ = tag == tags::Person              ? State::Person
             : tag == tags::AvailablePerson   ? State::Available
             : tag == tags::TransportedPerson ? State::Transported
                                              : State::Other;
    stateTagChanges_ = o.tagChanges();
    return state_;
}

// The parameter ids belong to one animator, so they are looked up again when _anim refers to
// another one. Code that uses the ids must call this first.
Animator* Passenger::animator() {
    Animator* a = _anim.get();
    if (a && !(idsOf_ == _anim)) {
        walkId_ = a->paramId("Walk");
        onTrailerId_ = a->paramId("OnTrailer");
        idle1Id_ = a->paramId("Idle1");
        idsOf_ = _anim;
    }
    return a;
}

void Passenger::onStart() {
    _anim = gameObject().getComponent<Animator>();
    body_ = gameObject().getComponent<Rigidbody>();
}

void Passenger::onPhysicsTick() {
    // Keeps the state from before this tick's contacts. If another contact handler retags the
    // person first, the pick-up sound and effect can still tell that it was a Person.
    stateBeforeContacts_ = state();
    stateSnapshot_ = true;
    ConstantMovement();
}

void Passenger::ConstantMovement() {
    GameManager* gm = GameManager::instance.get();
    if (!gm || !gm->IsPlaying() || state() != State::Person || !isMoving) return;
    Transform& t = transform();
    t.setPosition(t.position() + t.forward() * (_moveSpeed * Time::deltaTime()));
}

// MoveInPoint comes before the animation, trail and collider steps because it can change the tag
// they read. The arrival sound runs ahead of it, so it starts on the frame after the change.
void Passenger::onFrame() {
    PlaySoundOnAssemblyPoint();
    MoveInPoint();
    WalkAnimation();
    OnTrailerAnimation();
    IdleAnimation();
    TrailCommand();
    colliderAndGravity();
    // From here until the next physics tick, contacts are judged by the live state instead.
    stateSnapshot_ = false;
}

void Passenger::PlaySoundOnAssemblyPoint() {
    if (state() != State::Transported || isOnAssemblySoundPlay) return;
    GameObject* holder = soundOfAssemblyTransport.get();
    AudioSource* source = holder ? holder->getComponent<AudioSource>() : nullptr;
    // A busy source leaves the flag unset, so the sound is tried again next frame; once started,
    // it is not repeated.
    if (!source || source->isPlaying()) return;
    source->setPitch(convoy::random().range(0.6f, 1.4f));
    source->play();
    isOnAssemblySoundPlay = true;
}

void Passenger::MoveInPoint() {
    if (state() != State::Available) {
        if (onPoint) {
            pointMoveTime = convoy::random().range(1, 3);
            gameObject().setTag(tags::TransportedPerson);
        } else if (Ref<GameObject> open = openAssemblyPoint(); open.exists()) {
            target = open;
        }
        GameObject* goal = target.get();
        if (state() == State::Transported && goal) {
            Transform& t = transform();
            Vec3 to = goal->transform().position();
            Vec3 next = moveTowards(t.position(), to, Time::deltaTime() * static_cast<float>(pointMoveTime));
            Vec3 facing = to - next;
            if (facing.sqrLength() > 1e-12f) t.setPositionAndRotation(next, Quat::lookRotation(facing, Vec3::up()));
            else t.setPosition(next);
            if (next == to) world().destroy(gameObject());
        }
    }
    if (state() == State::Transported) {
        isMoving = true;
        if (!target.exists()) world().destroy(gameObject());
    }
}

void Passenger::WalkAnimation() {
    GameManager* gm = GameManager::instance.get();
    Animator* a = animator();
    if (!gm || !gm->IsPlaying() || !a) return;
    State s = state();
    // Walk is cleared only for an AvailablePerson; a Person that is not moving keeps the last
    // value.
    if ((s == State::Person || s == State::Transported) && isMoving) a->setBool(walkId_, true);
    if (s == State::Available) a->setBool(walkId_, false);
}

void Passenger::OnTrailerAnimation() {
    if (Animator* a = animator()) a->setBool(onTrailerId_, state() == State::Available);
}

void Passenger::IdleAnimation() {
    GameManager* gm = GameManager::instance.get();
    Animator* a = animator();
    if (!gm || !gm->IsPlaying() || !a) return;
    State s = state();
    if (s == State::Person && !isMoving) a->setBool(idle1Id_, true);
    if (s != State::Person) a->setBool(idle1Id_, false);
}

void Passenger::TrailCommand() {
    State s = state();
    const bool on = s == State::Person || s == State::Transported;
    // At most the first two trails are commanded; further entries are left alone.
    const size_t count = std::min<size_t>(2, _trails.size());
    TrailsCommanded& last = trailsCommanded_;
    // Skips the work when the wanted state and the trails are the same as last time and no
    // particle system has started or stopped since. A change in any effect makes the trails be
    // checked again.
    if (last.valid && last.on == on && last.playChanges == ParticleSystem::playChanges() && last.count == count &&
        (count < 1 || last.trails[0] == _trails[0]) && (count < 2 || last.trails[1] == _trails[1]))
        return;
    for (size_t i = 0; i < count; ++i) {
        ParticleSystem* trail = _trails[i].get();
        if (!trail) continue;
        const bool playing = trail->isPlaying();
        if (on && !playing) trail->play();
        if (!on && playing) trail->stop();
    }
    // The counter is read after the loop, so the starts and stops made above do not force another
    // pass next frame.
    last = {true, on, ParticleSystem::playChanges(), count, {}};
    for (size_t i = 0; i < count; ++i) last.trails[i] = _trails[i];
}

void Passenger::colliderAndGravity() {
    // A Person is solid and falls; in other states the collider is a trigger and gravity is off.
    // The wanted isTrigger is the opposite of waiting, so finding the two equal means it must be
    // written.
    const bool waiting = state() == State::Person;
    // Written only when they differ: the two components are left clean for the physics step.
    if (Collider* c = subCollider.get(); c && c->isTrigger == waiting) c->isTrigger = !waiting;
    if (Rigidbody* rb = body_.get(); rb && rb->useGravity != waiting) rb->useGravity = waiting;
}

void Passenger::turnOnObstacle(const Contact& c) {
    GameObject* other = c.other.get();
    if (!other) return;
    const TagId tag = other->tagId();
    if (tag != tags::Stone && tag != tags::Obstacle && tag != tags::Ramp && tag != tags::MapBoundary) return;
    // Yaw about the world's up axis; pitch and roll stay.
    Transform& t = transform();
    t.setRotation(Quat::angleAxis(120.0f, Vec3::up()) * t.rotation());
}

void Passenger::DirectionOnCollisionContact(const Contact& c) { turnOnObstacle(c); }
void Passenger::DirectionOnTriggerContact(const Contact& c) { turnOnObstacle(c); }

void Passenger::onContactBegin(const Contact& c) { DirectionOnCollisionContact(c); }

void Passenger::onTriggerBegin(const Contact& c) {
    CheckAssemblyPointContact(c);
    DirectionOnTriggerContact(c);
    PlaySoundPickUp(c);
    PlayFXPickUp(c);
}

void Passenger::CheckAssemblyPointContact(const Contact& c) {
    GameObject* other = c.other.get();
    if (!other || !other->compareTag(tags::AssemblyPoint)) return;
    onPoint = true;
    target = c.other;
}

void Passenger::PlaySoundPickUp(const Contact& c) {
    GameManager* gm = GameManager::instance.get();
    GameObject* holder = soundOfcPickUp.get();
    AudioSource* source = holder ? holder->getComponent<AudioSource>() : nullptr;
    if (!gm || !source) return;
    const GameObject* player = gm->_playerObject.get();
    if (!player || player->tag().empty()) return;
    const TagId playerTag = player->tagId();
    if (!otherIsCar(c, [&](TagId tag) { return tag == playerTag; })) return;
    const State before = stateSnapshot_ ? stateBeforeContacts_ : state();
    if (before != State::Person || source->isPlaying()) return;
    source->setPitch(convoy::random().range(0.8f, 1.2f));
    source->play();
}

void Passenger::PlayFXPickUp(const Contact& c) {
    GameManager* gm = GameManager::instance.get();
    GameObject* holder = FXOfcPickUp.get();
    ParticleSystem* fx = holder ? holder->getComponent<ParticleSystem>() : nullptr;
    if (!gm || !fx || !otherIsCar(c, [&](TagId tag) { return gm->isCarTag(tag); })) return;
    const State before = stateSnapshot_ ? stateBeforeContacts_ : state();
    if (before != State::Person) return;
    if (!fx->isPlaying()) fx->play();
}

}  // namespace game
