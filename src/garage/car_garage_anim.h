#pragma once
// Puts a garage model's animator (the turntable's) in the turned or unturned pose of the
// game manager's platform flag when the scene opens. Needs an Animator on its own object.
#include "platform/anim/anim.h"
#include "platform/core/world.h"

namespace game {

class CarGarageAnim : public convoy::Component {
public:
    convoy::Ref<convoy::Animator> anim;

    static void describe(convoy::TypeBuilder<CarGarageAnim>& t);
    void onCreate() override;
    void onStart() override;
};

}  // namespace game
