/*
 * Three small components: one copies a physics wheel's pose to its visible wheel each frame, one
 * sets wheel sub-steps at creation, and one shows the wheel sets matching GameManager's selection.
 */
#include "driving/wheels.h"

#include "game/game_manager.h"

using namespace convoy;

namespace game {

void CarWheel::describe(TypeBuilder<CarWheel>& t) { t.name("CarWheel").field("targetWheel", &CarWheel::targetWheel); }

void CarWheel::onFrame() {
    WheelCollider* wheel = targetWheel.get();
    // With no target the wheel keeps its last pose.
    if (!wheel) return;
    wheel->getWorldPose(position_, rotation_);
    transform().setPositionAndRotation(position_, rotation_);
}

void WheelColliderOptions::describe(TypeBuilder<WheelColliderOptions>& t) {
    t.name("WheelColliderOptions")
        .field("param1", &WheelColliderOptions::param1)
        .field("param2", &WheelColliderOptions::param2)
        .field("param3", &WheelColliderOptions::param3);
}

void WheelColliderOptions::onCreate() {
    if (WheelCollider* wheel = getComponent<WheelCollider>()) wheel->configureVehicleSubsteps(param1, param2, param3);
}

void WheelSelect::describe(TypeBuilder<WheelSelect>& t) {
    t.name("WheelSelect").field("wheelModels", &WheelSelect::wheelModels);
}

void WheelSelect::onFrame() {
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    const List<int32_t> selected = gm->SelectedCars();
    const int n = wheelModels.count();
    for (int i = 0; i < n; ++i) {
        GameObject* model = wheelModels[size_t(i)].get();
        // A wheel set with no selection entry stays as it is.
        if (!model || i >= selected.count()) continue;
        // Index i means the same car in both lists. A 1 shows the set, any other value hides it;
        // selection 0, 1, 0 shows just the second.
        const bool show = selected[size_t(i)] == 1;
        // Switches only on a change, as this runs every frame.
        if (model->activeSelf() != show) model->setActive(show);
    }
}

}  // namespace game
