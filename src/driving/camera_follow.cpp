// On every physics tick after the level end: the camera rig above (or on) this object is
// switched off, the target becomes the first car, in the order player, rival one .. four,
// whose rank is 0, and the camera is smoothed towards target + offset, then turned to it.
#include "driving/camera_follow.h"

#include "game/game_manager.h"
#include "platform/render/components.h"
#include "screens/ui_manager.h"

using namespace convoy;

namespace game {

void CameraFollow::describe(TypeBuilder<CameraFollow>& t) {
    t.name("CameraFollow")
        .field("_velocity", &CameraFollow::_velocity)
        .field("_target", &CameraFollow::_target)
        .field("_camTransform", &CameraFollow::_camTransform)
        .field("_offset", &CameraFollow::_offset)
        .field("_smoothTime", &CameraFollow::_smoothTime);
}

void CameraFollow::onStart() {
    GameObject* cam = _camTransform.get();
    GameObject* target = _target.get();
    if (cam && target) _offset = cam->transform().position() - target->transform().position();
}

void CameraFollow::onPhysicsTick() {
    GameManager* gm = GameManager::instance.get();
    if (!gm || !gm->IsEndOfLevel()) return;
    ChangeTargetObject();
    FollowTarget();
}

void CameraFollow::ChangeTargetObject() {
    if (auto* rig = getComponentInParent<FollowCameraRig>(true); rig && rig->enabled()) rig->setEnabled(false);
    GameManager* gm = GameManager::instance.get();
    UIManager* ui = UIManager::instance.get();
    if (!gm || !ui) return;
    const std::pair<int32_t, const Ref<GameObject>*> cars[] = {
        {ui->playerRank, &gm->_playerObject},         {ui->enemyOneRank, &gm->_enemyOneObject},
        {ui->enemyTwoRank, &gm->_enemyTwoObject},     {ui->enemyThreeRank, &gm->_enemyThreeObject},
        {ui->enemyFourRank, &gm->_enemyFourObject}};
    for (const auto& [rank, car] : cars) {
        if (rank != 0) continue;
        if (car->get()) _target = *car;
        return;
    }
}

void CameraFollow::FollowTarget() {
    GameObject* cam = _camTransform.get();
    GameObject* target = _target.get();
    if (!cam || !target) return;
    const Vec3 aim = target->transform().position();
    cam->transform().setPosition(
        smoothDamp(transform().position(), aim + _offset, _velocity, _smoothTime, Time::deltaTime()));
    transform().lookAt(aim, Vec3::up());
}

}  // namespace game
