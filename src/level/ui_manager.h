#pragma once
// The match screen of a level: ranking of the five cars, the labels above them, the
// result rows' drop-in, the end screen with its reward and its way on, pause, the start
// hook and the point clock. Reads the game manager; the reward goes into its saved money.
#include <memory>
#include <string>

#include "platform/core/world.h"
#include "platform/ui/ui.h"

namespace game {

class UIManager : public convoy::Component {
public:
    using ObjectRef = convoy::Ref<convoy::GameObject>;
    using TextRef = convoy::Ref<convoy::Text>;
    static inline convoy::Ref<UIManager> instance;

    ObjectRef pauseGamePanel;
    ObjectRef pauseGameButton;
    std::string nextLevel;
    ObjectRef nextButton;
    ObjectRef carProgressPanel;
    ObjectRef availableMoneyUI;
    int32_t availableMoney = 0;
    TextRef availableMoneyText;
    int32_t levelMoney = 0;
    TextRef levelMoneyText;
    bool isLevelMoneyCalculated = false;
    ObjectRef oneStBonusText;
    bool isAvailableMoneyActivated = false;
    int32_t aPlayerScore = 0, enemyOneScore = 0, enemyTwoScore = 0, enemyThreeScore = 0, enemyFourScore = 0;
    int32_t playerRank = 0, enemyOneRank = 0, enemyTwoRank = 0, enemyThreeRank = 0, enemyFourRank = 0;
    ObjectRef joystick;
    ObjectRef playerScoreSceneObject, enemyOneScoreSceneObject, enemyTwoScoreSceneObject, enemyThreeScoreSceneObject,
        enemyFourScoreSceneObject;
    ObjectRef playerScoreSceneFollower, enemyOneScoreSceneFollower, enemyTwoScoreSceneFollower,
        enemyThreeScoreSceneFollower, enemyFourScoreSceneFollower;
    ObjectRef sceneScores;
    ObjectRef endLevel;
    ObjectRef lastPointLifeTimer;
    convoy::Ref<convoy::Image> lastPointLifeTimerImage;
    TextRef lastPointLifeTimeText;
    ObjectRef playerScoreEndLevelObject, enemyOneScoreEndLevelObject, enemyTwoScoreEndLevelObject,
        enemyThreeScoreEndLevelObject, enemyFourScoreEndLevelObject;
    TextRef playerScoreEndLevelText, enemyOneScoreEndLevelText, enemyTwoScoreEndLevelText, enemyThreeScoreEndLevelText,
        enemyFourScoreEndLevelText;
    TextRef playerNameEndLevelText, enemyOneNameEndLevelText, enemyTwoNameEndLevelText, enemyThreeNameEndLevelText,
        enemyFourNameEndLevelText;
    convoy::List<int32_t> scoreData;
    bool isUiAnimationsPlay = false;
    std::string winnerPlayer;

    UIManager();
    static void describe(convoy::TypeBuilder<UIManager>& t);

    void onCreate() override;
    void onStart() override;
    void onDestroy() override;
    void onPhysicsTick() override;
    void onFrame() override;
    void onLateFrame() override;

    // Control hooks.
    void IsPlayingTrue();
    void GetLevelMoney();
    void NextButtonBehaviour();
    void CountinueButtonBehaviour();
    void LoadScene(const std::string& sceneName);
    void PauseGame();
    void ResumeGame();
    // The pause panel's ways out, each at once and at full speed: this level afresh (the
    // saved level number stays), or the menu.
    void RestartLevel();
    void LoadMenuScene();
    void PointLifeTimerBehaviour(bool activate);
    // The clock turns red once the last point has opened.
    void MarkLastPointClock();

    // The frame tick's steps, in their order.
    void GetAvailableMoney();
    // The in-play scoreboard's rows: each car's name in the row's "Name" text and its
    // score in its "Score" text, where the row has them.
    void SceneScoreRowsProcess();
    void EndLevelUIScoreProces();
    void EndLevelSetActiveCheck();
    void MoneyImageSetActiveCheck();
    void SceneScoresSetActiveCheck();
    void SetLevelMoneyToText();
    void OneStBonusTextActivate();
    void PauseEscape();
    // A scene change that failed after the level number moved on puts the number back.
    void KeepTheLevelAfterAFailedLoad();

    // The reward has gone into the saved money: a level pays once, however often its
    // controls are pressed.
    bool isLevelMoneyPaid = false;

    void ResetScoreObjectIndexes();
    void GetScores();
    void SetRanks();
    void ScaneScoreProcess();
    void ActivateScoreObject();
    convoy::Routine SetScoreObjectActivateTime(int32_t siblingIndex, ObjectRef scoreObject);

    // The text a score label shows, e.g. nine spaces then "1. You (12)". Rival: its display name.
    static void scoreLabelText(std::string& out, int32_t rank, std::string_view name, int32_t score, bool player);
    // The clock's "00" format: rounded half away from zero, at least two digits.
    static std::string clockText(float seconds);

    // The reward for a final score and rank: ten times the score for first place.
    static int32_t rewardFor(int32_t score, int32_t rank);

private:
    static bool pauseAllowed();
    int placeOf(int32_t score, bool playerClaimsTop) const;
    void moveRows(ObjectRef (&rows)[5], bool playerClaimsTop);
    convoy::Ref<convoy::Text> rowNames_[5], rowScores_[5];
    std::string label_;  // reused so the per-frame labels allocate nothing once warm
    // The scene change under way from here, and the level number before it.
    std::shared_ptr<const convoy::AsyncSceneLoad> leaving_;
    int32_t levelBeforeLeaving_ = 0;
};

}  // namespace game
