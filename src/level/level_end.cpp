// Needs the game manager (flags and scores) and the match screen (ranks, when there is one).
#include "level/level_end.h"

#include <vector>

#include "game/game_manager.h"
#include "level/ui_manager.h"
#include "platform/app/hooks.h"

namespace game {

void endLevel() {
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    const bool first = !gm->IsEndOfLevel();
    gm->setIsPlaying(false);
    gm->setIsEndOfLevel(true);
    if (!first) return;
    std::vector<int> scores = {gm->PlayerScore(), gm->EnemyOneScore(), gm->EnemyTwoScore(), gm->EnemyThreeScore(),
                               gm->EnemyFourScore()};
    std::vector<int> ranks;
    if (UIManager* ui = UIManager::instance.get())
        ranks = {ui->playerRank, ui->enemyOneRank, ui->enemyTwoRank, ui->enemyThreeRank, ui->enemyFourRank};
    convoy::app::levelEnded().field("scores", scores).field("ranks", ranks);
}

}  // namespace game
