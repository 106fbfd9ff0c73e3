#pragma once
// One trailer of a train: seats the passengers of its four slots, shows the chosen car's
// body, tumbles for a moment when cut loose and removes itself when it carries nobody.
#include "platform/anim/anim.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"

namespace game {

class TrailerActions : public convoy::Component {
public:
    bool isSeatsAdded = false;
    convoy::Ref<convoy::Animator> anim;               // the trailer's own animator, taken when created
    convoy::Ref<convoy::Animator> trailerModelsAnim;  // the body models' animator
    convoy::List<convoy::Ref<convoy::GameObject>> passengers;
    convoy::List<convoy::Ref<convoy::GameObject>> seats;
    convoy::List<convoy::Ref<convoy::GameObject>> TrailerModels;
    convoy::Ref<convoy::Collider> blockCollider;
    convoy::Ref<convoy::GameObject> crashFX;
    bool isPhysicsActivated = false;

    static void describe(convoy::TypeBuilder<TrailerActions>& t);

    void onCreate() override;
    void onPhysicsTick() override;
    void onFrame() override;
    void onTriggerBegin(const convoy::Contact& c) override;
    void onContactBegin(const convoy::Contact& c) override;

    void SeatThePassengers();
    void SetTrailerModelsAnim();
    void ActivatePhysics();
    void ReturnToDefaultPhysics();
    void RemoveEmptyTrailer();

    // The box collider and rigid body on the trailer's root (taken when created).
    convoy::BoxCollider* box() const { return box_.get(); }
    convoy::Rigidbody* body() const { return body_.get(); }

private:
    void carTouched();
    bool isCarTouch(const convoy::Contact& c) const;

    convoy::Ref<convoy::BoxCollider> box_;
    convoy::Ref<convoy::Rigidbody> body_;
};

}  // namespace game
