// The rival's train component: what differs from the player's train is the trailer tag from
// `playerName`, the score slot and label chosen by the object's name, and the purge that
// keeps dangling seat markers.
#include "train/enemy_actions.h"

#include "game/game_manager.h"
#include "game/tags.h"
#include "level/ui_manager.h"

using namespace convoy;

namespace game {

EnemyActions::EnemyActions() : Train(/*players=*/false, /*keepsDanglingSeats=*/true) {
    playerName = "Default";
    trailerTagName_.reserve(32);
}

void EnemyActions::describe(TypeBuilder<EnemyActions>& t) {
    t.name("EnemyActions")
        .field("playerName", &EnemyActions::playerName)
        .field("enemyNames", &EnemyActions::enemyNames)
        .field("trailerDistance", &EnemyActions::trailerDistance)
        .field("enemyScore", &EnemyActions::score)
        .field("trailerSpeed", &EnemyActions::trailerSpeed)
        .field("isTrailerFull", &EnemyActions::isTrailerFull)
        .field("isTrailerEmpty", &EnemyActions::isTrailerEmpty)
        .field("isOnPoint", &EnemyActions::isOnPoint)
        .field("assemblyPointObject", &EnemyActions::assemblyPointObject)
        .field("emojiSpawner", &EnemyActions::emojiSpawner)
        .field("availablePerson", &EnemyActions::availablePerson)
        .field("_pathSpawnPoint", &EnemyActions::_pathSpawnPoint)
        .field("PositionHistory", &EnemyActions::PositionHistory)
        .field("_trailerPrefab", &EnemyActions::_trailerPrefab)
        .field("_seats", &EnemyActions::Seats)
        .field("_passengers", &EnemyActions::Passengers)
        .field("TrailerParts", &EnemyActions::TrailerParts)
        .field("enemies", &EnemyActions::Enemies)
        .field("PositiveEmojis", &EnemyActions::PositiveEmojis)
        .field("NegativeEmojis", &EnemyActions::NegativeEmojis)
        .field("lastTrailerPassengerCount", &EnemyActions::lastTrailerPassengerCount)
        .field("shieldTimer", &EnemyActions::shieldTimer)
        .field("shieldTime", &EnemyActions::shieldTime)
        .field("isShieldTrailer", &EnemyActions::isShieldTrailer)
        .field("isDisqualifiedOn", &EnemyActions::isDisqualifiedOn)
        .field("availableEnemy", &EnemyActions::availableEnemy)
        .field("crashFX", &EnemyActions::crashFX);
}

TagId EnemyActions::trailerTag() {
    if (!trailerTagMade_ || trailerTagName_ != playerName) {
        trailerTagMade_ = true;
        trailerTagName_.assign(playerName);
        trailerTag_ = TagId(playerName + std::string(tags::kTrailerSuffix));
    }
    return trailerTag_;
}

// The choice goes by the object's name, not its tag or playerName. A car with another name gets
// -1: it still counts its deliveries, but they reach neither the game manager nor a score label.
int EnemyActions::scoreSlot() const {
    static constexpr std::string_view names[] = {"EnemyOne", "EnemyTwo", "EnemyThree", "EnemyFour"};
    const std::string& own = gameObject().name();
    for (int i = 0; i < 4; ++i)
        if (own == names[i]) return i;
    return -1;
}

void EnemyActions::SetScore() {
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    switch (scoreSlot()) {
        case 0: gm->setEnemyOneScore(score); break;
        case 1: gm->setEnemyTwoScore(score); break;
        case 2: gm->setEnemyThreeScore(score); break;
        case 3: gm->setEnemyFourScore(score); break;
        default: break;
    }
}

GameObject* EnemyActions::scoreFollower() const {
    UIManager* ui = UIManager::instance.get();
    if (!ui) return nullptr;
    const UIManager::ObjectRef* followers[] = {&ui->enemyOneScoreSceneFollower, &ui->enemyTwoScoreSceneFollower,
                                               &ui->enemyThreeScoreSceneFollower, &ui->enemyFourScoreSceneFollower};
    const int slot = scoreSlot();
    return slot >= 0 ? followers[slot]->get() : nullptr;
}

}  // namespace game
