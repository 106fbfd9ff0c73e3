#pragma once
// The player's train: the shared train under the player's scene names, plus the arrow that
// points at the open assembly point, the wheels' place under the chosen body, and the count
// of rams and cuts the camera reacts to.
#include "platform/core/world.h"
#include "train/train.h"

namespace game {

class PlayerActions : public Train {
public:
    static inline convoy::Ref<PlayerActions> instance;

    bool isGround = false;
    bool isRamp = false;
    bool isRoad = false;
    convoy::Ref<convoy::GameObject> focusArrow;
    ObjectList CarModels;
    convoy::Ref<convoy::GameObject> wheelsParentObject;

    // Rams this car made and cuts of its own train so far, and where the last one touched:
    // the camera shakes and bursts on them. Run-time only, never scene data.
    int32_t trainHits = 0;
    convoy::Vec3 lastHitPoint{};
    void NoteTrainHit(convoy::Vec3 at) {
        ++trainHits;
        lastHitPoint = at;
    }

    PlayerActions();
    static void describe(convoy::TypeBuilder<PlayerActions>& t);

    void onCreate() override;
    void onDestroy() override;

    void FocusArrowToAssemblyPoint() override;
    void SetScore() override;
    void SetWheelsParentPosition() override;

    convoy::TagId trailerTag() override;

private:
    convoy::GameObject* scoreFollower() const override;
};

}  // namespace game
