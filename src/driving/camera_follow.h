#pragma once
// The camera at the level end: the rig that placed it during play is switched off, and the
// camera glides to the car ranked first, keeping the offset it had from its target when
// play began and looking at that car. Needs the game manager's cars and the match screen's
// ranks; before the end it moves nothing.
#include "platform/core/world.h"

namespace game {

class CameraFollow : public convoy::Component {
public:
    convoy::Vec3 _velocity{};
    convoy::Ref<convoy::GameObject> _target;
    convoy::Ref<convoy::GameObject> _camTransform;
    convoy::Vec3 _offset{};
    float _smoothTime = 0.3f;

    static void describe(convoy::TypeBuilder<CameraFollow>& t);

    void onStart() override;
    void onPhysicsTick() override;

    void ChangeTargetObject();
    void FollowTarget();
};

}  // namespace game
