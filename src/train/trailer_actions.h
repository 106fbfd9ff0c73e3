#pragma once
// One trailer of a train: seats the passengers of its four slots, shows the chosen car's
// body, tumbles for a moment when cut loose and removes itself when it carries nobody.
#include "platform/core/world.h"

namespace game {

class TrailerActions : public convoy::Component {
public:
    bool isSeatsAdded = false;
    convoy::Ref<convoy::GameObject> anim;               // object of the trailer's own animator
    convoy::Ref<convoy::GameObject> trailerModelsAnim;  // object of the body models' animator
    convoy::List<convoy::Ref<convoy::GameObject>> passengers;
    convoy::List<convoy::Ref<convoy::GameObject>> seats;
    convoy::List<convoy::Ref<convoy::GameObject>> TrailerModels;
    convoy::Ref<convoy::Component> blockCollider;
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

private:
    void carTouched();
    bool isCar(const convoy::Ref<convoy::GameObject>& other) const;
};

}  // namespace game
