// Reads the game manager's IsEndOfLevel and the player's rank on the match screen
// (UIManager.playerRank, 0 = first); the effects in _particles are placed inactive.
#include "level/particle_on.h"

#include "game/game_manager.h"
#include "level/ui_manager.h"

using namespace convoy;

namespace game {

void ParticleOn::describe(TypeBuilder<ParticleOn>& t) {
    t.name("ParticleOn").field("_particles", &ParticleOn::_particles);
}

void ParticleOn::onFrame() {
    GameManager* gm = GameManager::instance.get();
    UIManager* ui = UIManager::instance.get();
    if (!gm || !ui || !gm->IsEndOfLevel() || ui->playerRank != 0) return;
    for (const Ref<GameObject>& p : _particles)
        if (GameObject* o = p.get(); o && !o->activeSelf()) o->setActive(true);
}

}  // namespace game
