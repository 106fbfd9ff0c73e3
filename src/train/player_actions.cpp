#include "train/player_actions.h"

#include "game/game_manager.h"
#include "game/tags.h"
#include "level/ui_manager.h"

using namespace convoy;

namespace game {

PlayerActions::PlayerActions() : Train(/*players=*/true, /*keepsDanglingSeats=*/false) {
    playerName = tags::Player.text();
}

void PlayerActions::describe(TypeBuilder<PlayerActions>& t) {
    t.name("PlayerActions")
        .field("playerName", &PlayerActions::playerName)
        .field("enemyNames", &PlayerActions::enemyNames)
        .field("playerScore", &PlayerActions::score)
        .field("trailerDistance", &PlayerActions::trailerDistance)
        .field("trailerSpeed", &PlayerActions::trailerSpeed)
        .field("isTrailerFull", &PlayerActions::isTrailerFull)
        .field("isTrailerEmpty", &PlayerActions::isTrailerEmpty)
        .field("isOnPoint", &PlayerActions::isOnPoint)
        .field("isGround", &PlayerActions::isGround)
        .field("isRamp", &PlayerActions::isRamp)
        .field("isRoad", &PlayerActions::isRoad)
        .field("assemblyPointObject", &PlayerActions::assemblyPointObject)
        .field("focusArrow", &PlayerActions::focusArrow)
        .field("emojiSpawner", &PlayerActions::emojiSpawner)
        .field("crashFX", &PlayerActions::crashFX)
        .field("Seats", &PlayerActions::Seats)
        .field("Passengers", &PlayerActions::Passengers)
        .field("TrailerParts", &PlayerActions::TrailerParts)
        .field("Enemies", &PlayerActions::Enemies)
        .field("PositiveEmojis", &PlayerActions::PositiveEmojis)
        .field("NegativeEmojis", &PlayerActions::NegativeEmojis)
        .field("PositionHistory", &PlayerActions::PositionHistory)
        .field("_pathSpawnPoint", &PlayerActions::_pathSpawnPoint)
        .field("_trailerPrefab", &PlayerActions::_trailerPrefab)
        .field("shieldTime", &PlayerActions::shieldTime)
        .field("isShieldTrailer", &PlayerActions::isShieldTrailer)
        .field("_shieldTimer", &PlayerActions::shieldTimer)
        .field("lastTrailerPassengerCount", &PlayerActions::lastTrailerPassengerCount)
        .field("isDisqualifiedOn", &PlayerActions::isDisqualifiedOn)
        .field("availableEnemy", &PlayerActions::availableEnemy)
        .field("CarModels", &PlayerActions::CarModels)
        .field("wheelsParentObject", &PlayerActions::wheelsParentObject);
}

// The reference is set at creation, ahead of onStart, so that others can find the player's train
// through it.
void PlayerActions::onCreate() { instance = this; }

void PlayerActions::onDestroy() {
    // Only the current holder clears the reference. If another PlayerActions has registered since,
    // destroying this one must not wipe out the newer entry.
    if (instance.get() == this) instance = nullptr;
}

TagId PlayerActions::trailerTag() { return tags::PlayerTrailer; }

void PlayerActions::FocusArrowToAssemblyPoint() {
    GameObject* arrow = focusArrow.get();
    if (!arrow) return;
    GameObject* point = assemblyPointObject.get();
    // The arrow shows only while there is both someone to deliver and a place to deliver to.
    if (point && !Passengers.empty()) {
        arrow->setActive(true);
        Vec3 to = point->transform().position() - arrow->transform().position();
        // When arrow and point coincide there is no direction to build a rotation from, so the
        // arrow keeps its last one. The limit is on the squared length: 1e-12 stands for a
        // distance of 1e-6.
        if (to.sqrLength() > 1e-12f) arrow->transform().setRotation(Quat::lookRotation(to, Vec3::up()));
    } else {
        arrow->setActive(false);
    }
}

void PlayerActions::SetScore() {
    if (GameManager* gm = GameManager::instance.get()) gm->setPlayerScore(score);
}

void PlayerActions::SetWheelsParentPosition() {
    GameObject* wheels = wheelsParentObject.get();
    if (!wheels) return;
    struct Place {
        size_t model;
        Vec3 position;
    };
    static constexpr Place places[] = {{1, {0, 0, 0.105f}},    {2, {0, 0, 0.22f}}, {4, {0, 0.08f, 0.07f}},
                                       {5, {0, 0.08f, 0.35f}}, {6, {0, 0, 0.25f}}, {7, {0, 0, 0.07f}}};
    Vec3 at{};
    for (const Place& p : places) {
        GameObject* model = p.model < CarModels.size() ? CarModels[p.model].get() : nullptr;
        if (model && model->activeInHierarchy()) {
            at = p.position;
            break;
        }
    }
    wheels->transform().setLocalPosition(at);
}

GameObject* PlayerActions::scoreFollower() const {
    UIManager* ui = UIManager::instance.get();
    return ui ? ui->playerScoreSceneFollower.get() : nullptr;
}

}  // namespace game
