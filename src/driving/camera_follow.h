#pragma once
// The camera at the level end: the rig that placed it during play is switched off, and the
// camera glides to the car ranked first, keeping the offset it had from its target when
// play began and looking at that car. Needs the game manager's cars and the match screen's
// ranks; before the end it moves nothing.
//
// All through the level it also answers the player's rams and the cuts of the player's
// train (PlayerActions.trainHits): `ramBurst`'s particles burst at the contact and the
// camera shakes for `shakeSeconds`. The shake is laid over the frame's drawing only and
// taken off before anything else reads the camera, so the rig's glide, the physics and the
// draws of the run's random source are the same as without it.
#include "platform/core/world.h"

namespace game {

class CameraFollow : public convoy::Component {
public:
    convoy::Vec3 _velocity{};
    convoy::Ref<convoy::GameObject> _target;
    convoy::Ref<convoy::GameObject> _camTransform;
    convoy::Vec3 _offset{};
    float _smoothTime = 0.3f;
    float shakeSeconds = 0.35f;
    float shakeStrength = 0.35f;  // units the camera strays at the shake's start
    convoy::Ref<convoy::GameObject> ramBurst;

    static void describe(convoy::TypeBuilder<CameraFollow>& t);

    void onStart() override;
    void onPhysicsTick() override;
    void onFrame() override;
    void onLateFrame() override;

    void ChangeTargetObject();
    void FollowTarget();

    bool isShaking() const { return shakeLeft_ > 0.0f; }
    // Where the shake has put the camera this frame, relative to where it would be.
    convoy::Vec3 shakeOffset() const { return applied_; }

private:
    void AnswerPlayerHits();
    void RemoveShake();
    convoy::GameObject* ShakenObject();

    int32_t seenHits_ = 0;
    float shakeLeft_ = 0.0f;
    float shakeClock_ = 0.0f;
    convoy::Vec3 applied_{};
};

}  // namespace game
