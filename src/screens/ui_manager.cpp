#include "screens/ui_manager.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "game/game_manager.h"
#include "level/point_spawner_manual.h"
#include "platform/anim/anim.h"
#include "platform/audio/audio.h"

using namespace convoy;

namespace game {

UIManager::UIManager() {
    // Five scores are put back on every physics tick, and label_ is the shared scratch string of
    // the label writers; room set aside once spares them growing during play.
    scoreData.reserve(5);
    label_.reserve(64);
}

void UIManager::describe(TypeBuilder<UIManager>& t) {
    using U = UIManager;
    t.name("UIManager")
        .field("pauseGamePanel", &U::pauseGamePanel)
        .field("pauseGameButton", &U::pauseGameButton)
        .field("nextLevel", &U::nextLevel)
        .field("nextButton", &U::nextButton)
        .field("carProgressPanel", &U::carProgressPanel)
        .field("availableMoneyUI", &U::availableMoneyUI)
        .field("availableMoney", &U::availableMoney)
        .field("availableMoneyText", &U::availableMoneyText)
        .field("levelMoney", &U::levelMoney)
        .field("levelMoneyText", &U::levelMoneyText)
        .field("isLevelMoneyCalculated", &U::isLevelMoneyCalculated)
        .field("oneStBonusText", &U::oneStBonusText)
        .field("isAvailableMoneyActivated", &U::isAvailableMoneyActivated)
        .field("aPlayerScore", &U::aPlayerScore)
        .field("enemyOneScore", &U::enemyOneScore)
        .field("enemyTwoScore", &U::enemyTwoScore)
        .field("enemyThreeScore", &U::enemyThreeScore)
        .field("enemyFourScore", &U::enemyFourScore)
        .field("playerRank", &U::playerRank)
        .field("enemyOneRank", &U::enemyOneRank)
        .field("enemyTwoRank", &U::enemyTwoRank)
        .field("enemyThreeRank", &U::enemyThreeRank)
        .field("enemyFourRank", &U::enemyFourRank)
        .field("joystick", &U::joystick)
        .field("playerScoreSceneObject", &U::playerScoreSceneObject)
        .field("enemyOneScoreSceneObject", &U::enemyOneScoreSceneObject)
        .field("enemyTwoScoreSceneObject", &U::enemyTwoScoreSceneObject)
        .field("enemyThreeScoreSceneObject", &U::enemyThreeScoreSceneObject)
        .field("enemyFourScoreSceneObject", &U::enemyFourScoreSceneObject)
        .field("playerScoreSceneFollower", &U::playerScoreSceneFollower)
        .field("enemyOneScoreSceneFollower", &U::enemyOneScoreSceneFollower)
        .field("enemyTwoScoreSceneFollower", &U::enemyTwoScoreSceneFollower)
        .field("enemyThreeScoreSceneFollower", &U::enemyThreeScoreSceneFollower)
        .field("enemyFourScoreSceneFollower", &U::enemyFourScoreSceneFollower)
        .field("sceneScores", &U::sceneScores)
        .field("endLevel", &U::endLevel)
        .field("lastPointLifeTimer", &U::lastPointLifeTimer)
        .field("lastPointLifeTimerImage", &U::lastPointLifeTimerImage)
        .field("lastPointLifeTimeText", &U::lastPointLifeTimeText)
        .field("playerScoreEndLevelObject", &U::playerScoreEndLevelObject)
        .field("enemyOneScoreEndLevelObject", &U::enemyOneScoreEndLevelObject)
        .field("enemyTwoScoreEndLevelObject", &U::enemyTwoScoreEndLevelObject)
        .field("enemyThreeScoreEndLevelObject", &U::enemyThreeScoreEndLevelObject)
        .field("enemyFourScoreEndLevelObject", &U::enemyFourScoreEndLevelObject)
        .field("playerScoreEndLevelText", &U::playerScoreEndLevelText)
        .field("enemyOneScoreEndLevelText", &U::enemyOneScoreEndLevelText)
        .field("enemyTwoScoreEndLevelText", &U::enemyTwoScoreEndLevelText)
        .field("enemyThreeScoreEndLevelText", &U::enemyThreeScoreEndLevelText)
        .field("enemyFourScoreEndLevelText", &U::enemyFourScoreEndLevelText)
        .field("playerNameEndLevelText", &U::playerNameEndLevelText)
        .field("enemyOneNameEndLevelText", &U::enemyOneNameEndLevelText)
        .field("enemyTwoNameEndLevelText", &U::enemyTwoNameEndLevelText)
        .field("enemyThreeNameEndLevelText", &U::enemyThreeNameEndLevelText)
        .field("enemyFourNameEndLevelText", &U::enemyFourNameEndLevelText)
        .field("scoreData", &U::scoreData)
        .field("isUiAnimationsPlay", &U::isUiAnimationsPlay)
        .field("winnerPlayer", &U::winnerPlayer)
        .method("IsPlayingTrue", &U::IsPlayingTrue)
        .method("PointLifeTimerBehaviour", &U::PointLifeTimerBehaviour)
        .method("ActivateScoreObject", &U::ActivateScoreObject);
}

void UIManager::onCreate() {
    instance = this;
    // Runs before the first physics tick, so scoreData holds at most what the scene data gave it.
    ResetScoreObjectIndexes();
}

void UIManager::onDestroy() {
    // Cleared only while it still points here, so a newer UIManager that has already taken the
    // place is not wiped out by the old one going away.
    if (instance.get() == this) instance = nullptr;
}

void UIManager::ResetScoreObjectIndexes() {
    // Rows go to where 0..4 stand in scoreData; with no scores yet nothing is found and
    // the rows keep the order the scene gave them.
    auto moveTo = [&](const ObjectRef& row, int32_t number) {
        // The first index whose score equals the number: with scoreData {3, 0}, number 0 gives 1
        // and number 1 gives -1, which leaves the row where it is.
        int at = scoreData.indexOf(number);
        if (GameObject* r = row.get(); r && at >= 0) r->transform().setSiblingIndex(at);
    };
    moveTo(enemyOneScoreSceneObject, 0);
    moveTo(enemyTwoScoreSceneObject, 1);
    moveTo(enemyThreeScoreSceneObject, 2);
    moveTo(enemyFourScoreSceneObject, 3);
    moveTo(playerScoreSceneObject, 4);
    moveTo(playerScoreEndLevelObject, 0);
    moveTo(enemyOneScoreEndLevelObject, 1);
    moveTo(enemyTwoScoreEndLevelObject, 2);
    moveTo(enemyThreeScoreEndLevelObject, 3);
    moveTo(enemyFourScoreEndLevelObject, 4);
}

void UIManager::onPhysicsTick() {
    // GetScores moves the rows and SetRanks then reads their positions back. In the other order
    // the ranks would lag one tick behind the scores.
    GetScores();
    SetRanks();
}

// Gives the first index in scoreData, sorted highest first, that holds this score, or -1 when
// there is none. When the player claims the top, the search starts at 1, so a rival with the same
// score lands second. Rivals that tie with each other get the same index.
int UIManager::placeOf(int32_t score, bool playerClaimsTop) const {
    for (size_t i = playerClaimsTop ? 1 : 0; i < scoreData.size(); ++i)
        if (scoreData[i] == score) return static_cast<int>(i);
    return -1;
}

void UIManager::moveRows(ObjectRef (&rows)[5], bool playerClaimsTop) {
    const int32_t scores[5] = {aPlayerScore, enemyOneScore, enemyTwoScore, enemyThreeScore, enemyFourScore};
    for (int car = 0; car < 5; ++car) {
        // A car without points is not moved by its own score. At the start all five are 0, and
        // placeOf would send every row to index 0 on each tick, shuffling them for no reason.
        if (scores[car] == 0) continue;
        GameObject* row = rows[car].get();
        if (!row) continue;
        // For a tie of 5 between the player and enemy one, with enemy two at 3, scoreData is {5,
        // 5, 3, 0, 0}: the player goes to 0, enemy one to 1 and enemy two to 2.
        int at = (car == 0 && playerClaimsTop) ? 0 : placeOf(scores[car], playerClaimsTop);
        if (at >= 0) row->transform().setSiblingIndex(at);
    }
}

void UIManager::GetScores() {
    GameManager* gm = GameManager::instance.get();
    // Without a manager the last scores, the row order and so the ranks stay as they were.
    if (!gm) return;
    aPlayerScore = gm->PlayerScore();
    enemyOneScore = gm->EnemyOneScore();
    enemyTwoScore = gm->EnemyTwoScore();
    enemyThreeScore = gm->EnemyThreeScore();
    enemyFourScore = gm->EnemyFourScore();

    scoreData.clear();
    for (int32_t s : {aPlayerScore, enemyOneScore, enemyTwoScore, enemyThreeScore, enemyFourScore}) scoreData.add(s);
    // An ascending sort followed by a reverse puts the highest first: 3, 0, 8, 0, 5 becomes 8, 5,
    // 3, 0, 0. Duplicates are kept, so there are five entries and an index can serve as a place.
    std::sort(scoreData.begin(), scoreData.end());
    std::reverse(scoreData.begin(), scoreData.end());

    // True when the player shares the lead: both top entries equal the player's score. A sole
    // leader needs no claim, because placeOf already finds index 0, and a score of 0 never claims.
    const bool claim = aPlayerScore != 0 && aPlayerScore == scoreData[0] && aPlayerScore == scoreData[1];
    ObjectRef sceneRows[5] = {playerScoreSceneObject, enemyOneScoreSceneObject, enemyTwoScoreSceneObject,
                              enemyThreeScoreSceneObject, enemyFourScoreSceneObject};
    ObjectRef endRows[5] = {playerScoreEndLevelObject, enemyOneScoreEndLevelObject, enemyTwoScoreEndLevelObject,
                            enemyThreeScoreEndLevelObject, enemyFourScoreEndLevelObject};
    // Both sets are moved with the same scores and the same claim, so the end screen lists the
    // cars in the order seen during play.
    moveRows(sceneRows, claim);
    moveRows(endRows, claim);
}

// A rank is the sibling index of the scene row, counted from 0, so 0 means first and the labels
// add 1. This holds as long as no other child stands among or before the rows under their parent.
// A missing row keeps its last rank.
void UIManager::SetRanks() {
    auto rankOf = [](const ObjectRef& row, int32_t& rank) {
        if (GameObject* r = row.get()) rank = r->transform().siblingIndex();
    };
    rankOf(playerScoreSceneObject, playerRank);
    rankOf(enemyOneScoreSceneObject, enemyOneRank);
    rankOf(enemyTwoScoreSceneObject, enemyTwoRank);
    rankOf(enemyThreeScoreSceneObject, enemyThreeRank);
    rankOf(enemyFourScoreSceneObject, enemyFourRank);
}

void UIManager::onFrame() { ScaneScoreProcess(); }

void UIManager::scoreLabelText(std::string& out, int32_t rank, std::string_view name, int32_t score, bool player) {
    char buf[16];
    auto num = [&](int32_t v) {
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
    };
    // Replaces whatever the string held, so one buffer can serve label after label. After the
    // spaces, rank 0 and score 12 give "1. You (12)" for the player; rank 2, "Red" and 7 give "3.
    // Red (7)". The name is ignored for the player.
    out.assign("         ");  // nine spaces
    num(rank + 1);
    if (player) {
        out.append(". You (");
    } else {
        out.append(". ");
        out.append(name);
        out.append(" (");
    }
    num(score);
    out.append(")");
}

void UIManager::ScaneScoreProcess() {
    GameManager* gm = GameManager::instance.get();
    auto write = [&](const ObjectRef& label, int32_t rank, const GameObject* car, int32_t score, bool player) {
        GameObject* holder = label.get();
        Text* text = holder ? holder->getComponentInChildren<Text>() : nullptr;
        if (!text) return;
        scoreLabelText(label_, rank, car ? std::string_view(car->tag()) : std::string_view(), score, player);
        if (text->text != label_) text->text = label_;
    };
    write(playerScoreSceneFollower, playerRank, nullptr, aPlayerScore, true);
    write(enemyOneScoreSceneFollower, enemyOneRank, gm ? gm->_enemyOneObject.get() : nullptr, enemyOneScore, false);
    write(enemyTwoScoreSceneFollower, enemyTwoRank, gm ? gm->_enemyTwoObject.get() : nullptr, enemyTwoScore, false);
    write(enemyThreeScoreSceneFollower, enemyThreeRank, gm ? gm->_enemyThreeObject.get() : nullptr, enemyThreeScore,
          false);
    write(enemyFourScoreSceneFollower, enemyFourRank, gm ? gm->_enemyFourObject.get() : nullptr, enemyFourScore,
          false);
}

// Asked for on every late frame, before the end as well as after it, so ActivateScoreObject must
// itself check that the level is over and that it has not already run.
void UIManager::onLateFrame() { invoke("ActivateScoreObject", 2.0f); }

void UIManager::ActivateScoreObject() {
    GameManager* gm = GameManager::instance.get();
    if (!gm || !gm->IsEndOfLevel() || isUiAnimationsPlay) return;
    if (gm->currentScene != kTutorialScene)
        if (GameObject* b = pauseGameButton.get()) b->setActive(false);
    // All five start together and differ only in their wait, which comes from the rank. The rank
    // is passed by value, so a row moved afterwards keeps the delay it was given.
    startRoutine(SetScoreObjectActivateTime(playerRank, playerScoreEndLevelObject));
    startRoutine(SetScoreObjectActivateTime(enemyOneRank, enemyOneScoreEndLevelObject));
    startRoutine(SetScoreObjectActivateTime(enemyTwoRank, enemyTwoScoreEndLevelObject));
    startRoutine(SetScoreObjectActivateTime(enemyThreeRank, enemyThreeScoreEndLevelObject));
    startRoutine(SetScoreObjectActivateTime(enemyFourRank, enemyFourScoreEndLevelObject));
    // Turns away the further calls that onLateFrame keeps asking for, which would start the
    // animations and sounds again.
    isUiAnimationsPlay = true;
}

Routine UIManager::SetScoreObjectActivateTime(int32_t siblingIndex, ObjectRef scoreObject) {
    // The rows drop in order of place: rank 0 waits 1/6 of a second, about 0.17, and rank 4 waits
    // 5/6, about 0.83.
    co_await wait(static_cast<float>(siblingIndex + 1) / 6.0f);
    // Looked up only after the wait, because the row may have been destroyed in the meantime; the
    // Ref is a parameter by value, so the routine keeps its own copy.
    GameObject* row = scoreObject.get();
    if (!row) co_return;
    if (auto* a = row->getComponent<Animator>()) a->setBool("Down", true);
    auto* sound = row->getComponent<AudioSource>();
    // A source that is already playing is neither restarted nor raised in pitch. Otherwise the
    // pitch goes up by 0.1 before the sound starts, for example from 1.0 to 1.1.
    if (!sound || sound->isPlaying()) co_return;
    sound->setPitch(sound->pitch + 0.1f);
    sound->play();
}

void UIManager::IsPlayingTrue() {
    // StartControl watches this state in its own onFrame and hides its object once play is on.
    if (GameManager* gm = GameManager::instance.get()) gm->setIsPlaying(true);
}

// Rounds to whole seconds and pads to two digits: 4.5 gives "05", 9.6 gives "10" and 100 gives
// "100". The sign goes on after the padding, so -3 gives "-03", while -0.4 rounds to zero and
// gives "00".
std::string UIManager::clockText(float seconds) {
    const double r = std::round(static_cast<double>(seconds));  // halves away from zero
    long long v = static_cast<long long>(r);
    std::string digits = std::to_string(v < 0 ? -v : v);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    return v < 0 ? "-" + digits : digits;
}

void UIManager::PointLifeTimerBehaviour(bool activate) {
    // The clock is shown or hidden even when the spawner or the text is missing.
    if (GameObject* clock = lastPointLifeTimer.get()) clock->setActive(activate);
    PointSpawnerManual* seq = PointSpawnerManual::instance.get();
    Text* text = lastPointLifeTimeText.get();
    if (!seq || !text) return;
    // Time left, as of this call: a lifeTime of 30 and a timer of 12.4 leave 17.6, shown as "18".
    // Nothing in the frame tick refreshes it, so a running countdown needs repeated calls.
    text->text = clockText(seq->lifeTime - seq->timer);
}

}  // namespace game
