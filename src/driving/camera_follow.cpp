// On every physics tick after the level end: the camera rig above (or on) this object is
// switched off, the target becomes the first car, in the order player, rival one .. four,
// whose rank is 0, and the camera is smoothed towards target + offset, then turned to it.
#include "driving/camera_follow.h"

#include <cmath>

#include "game/game_manager.h"
#include "level/ui_manager.h"
#include "platform/render/components.h"
#include "platform/render/effects.h"
#include "train/player_actions.h"

using namespace convoy;

namespace game {

void CameraFollow::describe(TypeBuilder<CameraFollow>& t) {
    t.name("CameraFollow")
        .field("_velocity", &CameraFollow::_velocity)
        .field("_target", &CameraFollow::_target)
        .field("_camTransform", &CameraFollow::_camTransform)
        .field("_offset", &CameraFollow::_offset)
        .field("_smoothTime", &CameraFollow::_smoothTime)
        .field("shakeSeconds", &CameraFollow::shakeSeconds)
        .field("shakeStrength", &CameraFollow::shakeStrength)
        .field("ramBurst", &CameraFollow::ramBurst);
}

void CameraFollow::onStart() {
    GameObject* cam = _camTransform.get();
    GameObject* target = _target.get();
    if (cam && target) _offset = cam->transform().position() - target->transform().position();
    if (PlayerActions* player = PlayerActions::instance.get()) seenHits_ = player->trainHits;
}

void CameraFollow::onPhysicsTick() {
    RemoveShake();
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
    const std::pair<int32_t, const Ref<GameObject>*> cars[] = {{ui->playerRank, &gm->_playerObject},
                                                               {ui->enemyOneRank, &gm->_enemyOneObject},
                                                               {ui->enemyTwoRank, &gm->_enemyTwoObject},
                                                               {ui->enemyThreeRank, &gm->_enemyThreeObject},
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

namespace game {

GameObject* CameraFollow::ShakenObject() {
    GameObject* cam = _camTransform.get();
    return cam ? cam : &gameObject();
}

void CameraFollow::RemoveShake() {
    if (applied_ == Vec3{}) return;
    Transform& t = ShakenObject()->transform();
    t.setPosition(t.position() - applied_);
    applied_ = Vec3{};
}

void CameraFollow::AnswerPlayerHits() {
    PlayerActions* player = PlayerActions::instance.get();
    if (!player || player->trainHits == seenHits_) return;
    seenHits_ = player->trainHits;
    shakeLeft_ = shakeSeconds;
    shakeClock_ = 0.0f;
    if (GameObject* burst = ramBurst.get()) {
        // Cars and trailers stand on their origins: the burst goes off at their bodies' height.
        burst->transform().setPosition(player->lastHitPoint + Vec3{0.0f, 1.0f, 0.0f});
        if (auto* ps = burst->getComponent<ParticleSystem>()) ps->emit(ps->burst);
    }
}

void CameraFollow::onFrame() {
    RemoveShake();
    AnswerPlayerHits();
}

// After the rig has placed the camera: a fading wobble of two unrelated frequencies, the
// same on every run.
void CameraFollow::onLateFrame() {
    if (shakeLeft_ <= 0.0f || shakeSeconds <= 0.0f) return;
    const float dt = world().deltaTime();
    const float fade = shakeLeft_ / shakeSeconds;
    const float a = shakeStrength * fade * fade;
    applied_ = Vec3{a * std::sin(shakeClock_ * 53.0f), a * 0.7f * std::sin(shakeClock_ * 41.0f + 1.3f), 0.0f};
    Transform& t = ShakenObject()->transform();
    t.setPosition(t.position() + applied_);
    shakeClock_ += dt;
    shakeLeft_ -= dt;
}

}  // namespace game
