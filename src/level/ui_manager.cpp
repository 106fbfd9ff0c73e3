// The match screen. Physics tick: the scores are copied and ranked by moving the score
// and result rows among their siblings. Frame tick: money, labels, result texts, which
// screens show, the reward (fixed once, on the first frame after the end) and the pause key.
// The end screen's controls reach the hooks below; scenes change through the loading screen.
#include "level/ui_manager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "game/back_to_menu.h"
#include "game/game_manager.h"
#include "game/loading.h"
#include "game/scene_loader.h"
#include "level/point_spawner_manual.h"
#include "platform/anim/anim.h"
#include "platform/audio/audio.h"
#include "platform/core/input.h"

using namespace convoy;

namespace game {

UIManager::UIManager() {
    scoreData.reserve(5);
    label_.reserve(64);
}

// NOLINTNEXTLINE(readability-function-size): the field table, one line per field of the scene format
void UIManager::describe(TypeBuilder<UIManager>& t) {
    using U = UIManager;
    t.name("UIManager")
        .field("pauseGamePanel", &U::pauseGamePanel)
        .field("pauseGameButton", &U::pauseGameButton)
        .field("nextLevel", &U::nextLevel)
        .namesScene()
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
        .field("isLevelMoneyPaid", &U::isLevelMoneyPaid)
        .method("IsPlayingTrue", &U::IsPlayingTrue)
        .method("GetLevelMoney", &U::GetLevelMoney)
        .method("NextButtonBehaviour", &U::NextButtonBehaviour)
        .method("CountinueButtonBehaviour", &U::CountinueButtonBehaviour)
        .method("LoadScene", &U::LoadScene)
        .namesScene()
        .method("PauseGame", &U::PauseGame)
        .method("ResumeGame", &U::ResumeGame)
        .method("RestartLevel", &U::RestartLevel)
        .method("LoadMenuScene", &U::LoadMenuScene)
        .opensScene(std::string(kMenuScene))
        .method("PointLifeTimerBehaviour", &U::PointLifeTimerBehaviour)
        .method("ActivateScoreObject", &U::ActivateScoreObject)
        .needsResource(std::string(kLoadingResource));
}

void UIManager::onCreate() {
    instance = this;
    ResetScoreObjectIndexes();
}

void UIManager::onStart() {
    const ObjectRef rows[5] = {playerScoreSceneObject, enemyOneScoreSceneObject, enemyTwoScoreSceneObject,
                               enemyThreeScoreSceneObject, enemyFourScoreSceneObject};
    for (int i = 0; i < 5; ++i) {
        GameObject* row = rows[i].get();
        if (!row) continue;
        if (Transform* t = row->transform().find("Name")) rowNames_[i] = t->gameObject().getComponent<Text>();
        if (Transform* t = row->transform().find("Score")) rowScores_[i] = t->gameObject().getComponent<Text>();
    }
}

void UIManager::onDestroy() {
    if (instance.get() == this) instance = nullptr;
}

void UIManager::ResetScoreObjectIndexes() {
    // Rows go to where 0..4 stand in scoreData; with no scores yet nothing is found and
    // the rows keep the order the scene gave them.
    auto moveTo = [&](const ObjectRef& row, int32_t number) {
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
    GetScores();
    SetRanks();
}

int UIManager::placeOf(int32_t score, bool playerClaimsTop) const {
    for (size_t i = playerClaimsTop ? 1 : 0; i < scoreData.size(); ++i)
        if (scoreData[i] == score) return static_cast<int>(i);
    return -1;
}

void UIManager::moveRows(ObjectRef (&rows)[5], bool playerClaimsTop) {
    const int32_t scores[5] = {aPlayerScore, enemyOneScore, enemyTwoScore, enemyThreeScore, enemyFourScore};
    for (int car = 0; car < 5; ++car) {
        if (scores[car] == 0) continue;
        GameObject* row = rows[car].get();
        if (!row) continue;
        int at = (car == 0 && playerClaimsTop) ? 0 : placeOf(scores[car], playerClaimsTop);
        if (at >= 0) row->transform().setSiblingIndex(at);
    }
}

void UIManager::GetScores() {
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    aPlayerScore = gm->PlayerScore();
    enemyOneScore = gm->EnemyOneScore();
    enemyTwoScore = gm->EnemyTwoScore();
    enemyThreeScore = gm->EnemyThreeScore();
    enemyFourScore = gm->EnemyFourScore();

    scoreData.clear();
    for (int32_t s : {aPlayerScore, enemyOneScore, enemyTwoScore, enemyThreeScore, enemyFourScore}) scoreData.add(s);
    std::sort(scoreData.begin(), scoreData.end());
    std::reverse(scoreData.begin(), scoreData.end());

    const bool claim = aPlayerScore != 0 && aPlayerScore == scoreData[0] && aPlayerScore == scoreData[1];
    ObjectRef sceneRows[5] = {playerScoreSceneObject, enemyOneScoreSceneObject, enemyTwoScoreSceneObject,
                              enemyThreeScoreSceneObject, enemyFourScoreSceneObject};
    ObjectRef endRows[5] = {playerScoreEndLevelObject, enemyOneScoreEndLevelObject, enemyTwoScoreEndLevelObject,
                            enemyThreeScoreEndLevelObject, enemyFourScoreEndLevelObject};
    moveRows(sceneRows, claim);
    moveRows(endRows, claim);
}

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

void UIManager::onFrame() {
    GetAvailableMoney();
    ScaneScoreProcess();
    SceneScoreRowsProcess();
    EndLevelUIScoreProces();
    EndLevelSetActiveCheck();
    MoneyImageSetActiveCheck();
    SceneScoresSetActiveCheck();
    SetLevelMoneyToText();
    OneStBonusTextActivate();
    PauseEscape();
    KeepTheLevelAfterAFailedLoad();
}

namespace {

// Writes a number into a text, touching the text only when it changes.
void writeNumber(const Ref<Text>& ref, int32_t value) {
    Text* text = ref.get();
    if (!text) return;
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    const std::string_view digits(buf, static_cast<size_t>(r.ptr - buf));
    if (text->text != digits) text->text.assign(digits);
}

void setShown(const Ref<GameObject>& ref, bool shown) {
    if (GameObject* o = ref.get(); o && o->activeSelf() != shown) o->setActive(shown);
}

int32_t saturated(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

void UIManager::GetAvailableMoney() {
    if (GameManager* gm = GameManager::instance.get()) availableMoney = gm->AvailableMoney();
    writeNumber(availableMoneyText, availableMoney);
}

void UIManager::SceneScoreRowsProcess() {
    GameManager* gm = GameManager::instance.get();
    const int32_t scores[5] = {aPlayerScore, enemyOneScore, enemyTwoScore, enemyThreeScore, enemyFourScore};
    for (int i = 0; i < 5; ++i) {
        writeNumber(rowScores_[i], scores[i]);
        Text* name = rowNames_[i].get();
        if (!name || !gm) continue;
        if (i == 0) {
            if (name->text != "You") name->text = "You";
            continue;
        }
        const std::string tag = i == 1   ? gm->EnemyOneObjectTag()
                                : i == 2 ? gm->EnemyTwoObjectTag()
                                : i == 3 ? gm->EnemyThreeObjectTag()
                                         : gm->EnemyFourObjectTag();
        if (name->text != tag) name->text = tag;
    }
}

void UIManager::EndLevelUIScoreProces() {
    GameManager* gm = GameManager::instance.get();
    if (!gm || !gm->IsEndOfLevel()) return;
    char buf[16];
    auto name = [&](const TextRef& ref, int32_t rank, const std::string* tag) {
        Text* text = ref.get();
        if (!text) return;
        auto r = std::to_chars(buf, buf + sizeof buf, rank + 1);
        label_.assign(buf, r.ptr);
        if (tag) {
            label_.append(". ");
            label_.append(*tag);
        } else {
            label_.append(". You");
        }
        if (text->text != label_) text->text = label_;
    };
    const std::string tags[4] = {gm->EnemyOneObjectTag(), gm->EnemyTwoObjectTag(), gm->EnemyThreeObjectTag(),
                                 gm->EnemyFourObjectTag()};
    name(playerNameEndLevelText, playerRank, nullptr);
    name(enemyOneNameEndLevelText, enemyOneRank, &tags[0]);
    name(enemyTwoNameEndLevelText, enemyTwoRank, &tags[1]);
    name(enemyThreeNameEndLevelText, enemyThreeRank, &tags[2]);
    name(enemyFourNameEndLevelText, enemyFourRank, &tags[3]);
    writeNumber(playerScoreEndLevelText, aPlayerScore);
    writeNumber(enemyOneScoreEndLevelText, enemyOneScore);
    writeNumber(enemyTwoScoreEndLevelText, enemyTwoScore);
    writeNumber(enemyThreeScoreEndLevelText, enemyThreeScore);
    writeNumber(enemyFourScoreEndLevelText, enemyFourScore);
}

void UIManager::EndLevelSetActiveCheck() {
    GameManager* gm = GameManager::instance.get();
    const bool ended = gm && gm->IsEndOfLevel();
    setShown(endLevel, ended);
    if (ended) setShown(joystick, false);
}

void UIManager::MoneyImageSetActiveCheck() {
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    if (!isAvailableMoneyActivated && gm->IsEndOfLevel()) {
        setShown(availableMoneyUI, true);
        isAvailableMoneyActivated = true;
    }
    if (gm->IsPlaying() && !gm->IsEndOfLevel()) setShown(availableMoneyUI, false);
}

void UIManager::SceneScoresSetActiveCheck() {
    GameManager* gm = GameManager::instance.get();
    setShown(sceneScores, gm && gm->IsPlaying() && !gm->IsEndOfLevel());
}

int32_t UIManager::rewardFor(int32_t score, int32_t rank) {
    return saturated(static_cast<int64_t>(score) * (rank == 0 ? 10 : 1));
}

void UIManager::SetLevelMoneyToText() {
    GameManager* gm = GameManager::instance.get();
    if (!gm || !gm->IsEndOfLevel() || isLevelMoneyCalculated) return;
    levelMoney = saturated(static_cast<int64_t>(levelMoney) + rewardFor(aPlayerScore, playerRank));
    writeNumber(levelMoneyText, levelMoney);
    isLevelMoneyCalculated = true;
}

void UIManager::OneStBonusTextActivate() { setShown(oneStBonusText, playerRank == 0); }

void UIManager::PauseEscape() {
    if (!Input::instance().key(Key::Escape) || !pauseAllowed()) return;
    GameManager* gm = GameManager::instance.get();
    const std::string& scene = gm ? gm->currentScene : world().sceneName();
    if (scene == kTutorialScene) return;
    setShown(pauseGamePanel, true);
    setShown(pauseGameButton, false);
    Time::setTimeScale(0.0f);
}

void UIManager::GetLevelMoney() {
    GameManager* gm = GameManager::instance.get();
    // Paid once, and only a reward that has been worked out: a second tap, or a tap
    // before the level's end, leaves the saved money alone.
    if (!gm || !isLevelMoneyCalculated || isLevelMoneyPaid) return;
    isLevelMoneyPaid = true;
    gm->setAvailableMoney(saturated(static_cast<int64_t>(gm->AvailableMoney()) + levelMoney));
}

void UIManager::NextButtonBehaviour() {
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    const List<int32_t>& opened = gm->_openedCars;
    // With no roster there is no car to unlock: straight on.
    if (opened.empty() || opened[opened.size() - 1] == 1) {
        LoadScene(nextLevel);
        return;
    }
    setShown(carProgressPanel, true);
}

void UIManager::CountinueButtonBehaviour() { LoadScene(nextLevel); }

void UIManager::LoadScene(const std::string& sceneName) {
    // A second tap while the loading screen is already on its way would skip a level and
    // start a second load; a load that failed leaves the controls working again.
    if (const Loading* screen = Loading::current(); screen && screen->load() && !screen->load()->failed) return;
    leaving_ = Loading::LoadLevel(sceneName);
    // The level moves on only with a scene to go to: a name that is no scene changes nothing.
    if (leaving_->failed) {
        leaving_.reset();
        return;
    }
    GameManager* gm = GameManager::instance.get();
    if (!gm || sceneName == kCarSelectScene) return;
    levelBeforeLeaving_ = gm->CurrentLevel();
    gm->setCurrentLevel(gm->CurrentLevel() == gm->availableLevelBound ? 1 : gm->CurrentLevel() + 1);
}

void UIManager::KeepTheLevelAfterAFailedLoad() {
    if (!leaving_ || !leaving_->failed) return;
    leaving_.reset();
    GameManager* gm = GameManager::instance.get();
    if (gm && gm->CurrentLevel() != levelBeforeLeaving_) gm->setCurrentLevel(levelBeforeLeaving_);
}

// The loading screen lies over everything and takes every tap: a pause begun under it could
// not be resumed.
bool UIManager::pauseAllowed() { return !Loading::isShown(); }

void UIManager::PauseGame() {
    if (pauseAllowed()) Time::setTimeScale(0.0f);
}

void UIManager::ResumeGame() {
    Time::setTimeScale(1.0f);
    setShown(pauseGameButton, true);
}

void UIManager::RestartLevel() {
    // Under the loading screen a scene change is already on its way.
    if (!Loading::isShown()) loadSceneAtFullSpeed(world().sceneName());
}

void UIManager::LoadMenuScene() {
    if (!Loading::isShown()) loadSceneAtFullSpeed(kMenuScene);
}

void UIManager::scoreLabelText(std::string& out, int32_t rank, std::string_view name, int32_t score, bool player) {
    char buf[16];
    auto num = [&](int32_t v) {
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
    };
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
    auto write = [&](const ObjectRef& label, int32_t rank, const std::string& name, int32_t score, bool player) {
        GameObject* holder = label.get();
        Text* text = holder ? holder->getComponentInChildren<Text>() : nullptr;
        if (!text) return;
        scoreLabelText(label_, rank, name, score, player);
        if (text->text != label_) text->text = label_;
    };
    write(playerScoreSceneFollower, playerRank, {}, aPlayerScore, true);
    if (!gm) return;
    write(enemyOneScoreSceneFollower, enemyOneRank, gm->EnemyOneObjectTag(), enemyOneScore, false);
    write(enemyTwoScoreSceneFollower, enemyTwoRank, gm->EnemyTwoObjectTag(), enemyTwoScore, false);
    write(enemyThreeScoreSceneFollower, enemyThreeRank, gm->EnemyThreeObjectTag(), enemyThreeScore, false);
    write(enemyFourScoreSceneFollower, enemyFourRank, gm->EnemyFourObjectTag(), enemyFourScore, false);
}

void UIManager::onLateFrame() { invoke("ActivateScoreObject", 2.0f); }

void UIManager::ActivateScoreObject() {
    GameManager* gm = GameManager::instance.get();
    if (!gm || !gm->IsEndOfLevel() || isUiAnimationsPlay) return;
    if (gm->currentScene != kTutorialScene)
        if (GameObject* b = pauseGameButton.get()) b->setActive(false);
    startRoutine(SetScoreObjectActivateTime(playerRank, playerScoreEndLevelObject));
    startRoutine(SetScoreObjectActivateTime(enemyOneRank, enemyOneScoreEndLevelObject));
    startRoutine(SetScoreObjectActivateTime(enemyTwoRank, enemyTwoScoreEndLevelObject));
    startRoutine(SetScoreObjectActivateTime(enemyThreeRank, enemyThreeScoreEndLevelObject));
    startRoutine(SetScoreObjectActivateTime(enemyFourRank, enemyFourScoreEndLevelObject));
    isUiAnimationsPlay = true;
}

Routine UIManager::SetScoreObjectActivateTime(int32_t siblingIndex, ObjectRef scoreObject) {
    co_await wait(static_cast<float>(siblingIndex + 1) / 6.0f);
    GameObject* row = scoreObject.get();
    if (!row) co_return;
    if (auto* a = row->getComponent<Animator>()) a->setBool("Down", true);
    auto* sound = row->getComponent<AudioSource>();
    if (!sound || sound->isPlaying()) co_return;
    sound->setPitch(sound->pitch + 0.1f);
    sound->play();
}

void UIManager::IsPlayingTrue() {
    if (GameManager* gm = GameManager::instance.get()) gm->setIsPlaying(true);
}

std::string UIManager::clockText(float seconds) {
    const double r = std::round(static_cast<double>(seconds));  // halves away from zero
    long long v = static_cast<long long>(r);
    std::string digits = std::to_string(v < 0 ? -v : v);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    return v < 0 ? "-" + digits : digits;
}

void UIManager::MarkLastPointClock() {
    constexpr Color clockRed{250.0f / 255.0f, 125.0f / 255.0f, 87.0f / 255.0f, 1.0f};
    if (Text* text = lastPointLifeTimeText.get()) text->color = clockRed;
    if (Image* image = lastPointLifeTimerImage.get()) image->color = clockRed;
}

void UIManager::PointLifeTimerBehaviour(bool activate) {
    if (GameObject* clock = lastPointLifeTimer.get()) clock->setActive(activate);
    PointSpawnerManual* seq = PointSpawnerManual::instance.get();
    Text* text = lastPointLifeTimeText.get();
    if (!seq || !text) return;
    text->text = clockText(seq->lifeTime - seq->timer);
}

}  // namespace game
