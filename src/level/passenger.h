#pragma once
// A person on the map: waits and walks, rides a train, then walks into its assembly point.
#include "platform/anim/anim.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/effects.h"

namespace game {

class Passenger : public convoy::Component {
public:
    float _moveSpeed = 1.0f;
    convoy::List<convoy::Ref<convoy::ParticleSystem>> _trails;
    int32_t pointMoveTime = 0;
    convoy::Ref<convoy::Animator> _anim;  // the animator on the person's own object
    bool isMoving = false;
    bool onPoint = false;
    convoy::Ref<convoy::Collider> subCollider;
    convoy::Ref<convoy::GameObject> target;
    convoy::Ref<convoy::GameObject> soundOfAssemblyTransport;
    convoy::Ref<convoy::GameObject> soundOfcPickUp;
    convoy::Ref<convoy::GameObject> FXOfcPickUp;
    bool isOnAssemblySoundPlay = false;

    static void describe(convoy::TypeBuilder<Passenger>& t);

    void onStart() override;
    void onPhysicsTick() override;
    void onFrame() override;
    void onTriggerBegin(const convoy::Contact& c) override;
    void onContactBegin(const convoy::Contact& c) override;

    void ConstantMovement();
    void PlaySoundOnAssemblyPoint();
    void MoveInPoint();
    void WalkAnimation();
    void OnTrailerAnimation();
    void IdleAnimation();
    void TrailCommand();
    void CheckAssemblyPointContact(const convoy::Contact& c);
    void DirectionOnCollisionContact(const convoy::Contact& c);
    void DirectionOnTriggerContact(const convoy::Contact& c);
    void PlaySoundPickUp(const convoy::Contact& c);
    void PlayFXPickUp(const convoy::Contact& c);

private:
    enum class State : uint8_t { Person, Available, Transported, Other };
    // Read from the tag, which is compared again only after it has been set.
    State state() const;
    // The animator, with the ids of the parameters this person sets every frame.
    convoy::Animator* animator();
    void turnOnObstacle(const convoy::Contact& c);
    void colliderAndGravity();
    // The tag as it was when the contacts of this physics step started: a car's boarding,
    // handled in the same contact event, must not hide the pick-up from this passenger.
    State stateBeforeContacts_ = State::Other;
    bool stateSnapshot_ = false;
    convoy::Ref<convoy::Rigidbody> body_;      // the person's rigid body, whose gravity follows the tag
    mutable uint64_t stateTagChanges_ = 0;     // the tag change the state below was read at
    mutable uint64_t stateAnyTagChanges_ = 0;  // and the count of all tag writes then
    mutable State state_ = State::Other;
    // What TrailCommand last left: while the trails named, whether they should play, and the
    // playing of every particle system are as then, the trails need nothing.
    struct TrailsCommanded {
        bool valid = false;
        bool on = false;
        uint64_t playChanges = 0;
        size_t count = 0;
        convoy::Ref<convoy::ParticleSystem> trails[2];
    } trailsCommanded_;
    convoy::Ref<convoy::Animator> idsOf_;  // the animator the ids below belong to
    convoy::Animator::ParamId walkId_, onTrailerId_, idle1Id_;
};

}  // namespace game
