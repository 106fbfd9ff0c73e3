#include <gtest/gtest.h>

#include <stdexcept>

#include "game/fixtures.h"
#include "game/loading.h"
#include "game/register_game.h"
#include "level/ui_manager.h"
#include "platform/anim/anim.h"
#include "platform/audio/audio.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/data/scene_files.h"
#include "platform/ui/ui.h"

using namespace convoy;
using namespace game;

namespace {

struct Board : ::testing::Test {
    gametest::FreshStore store;
    gametest::ShippedSounds sounds;
    World w;
    GameManager* gm = nullptr;
    UIManager* ui = nullptr;

    // Rows in the editor order player, rival one .. four.
    void SetUp() override {
        w.registerScene("Level 1", [](World& w) {
            gametest::addCars(w);
            w.create("GameManager").addComponent<GameManager>();
            auto& ui = w.create("UI").addComponent<UIManager>();
            GameObject& rows = w.create("ScoreRows");
            GameObject& results = w.create("ResultRows");
            ObjectRefArray scene = {&ui.playerScoreSceneObject, &ui.enemyOneScoreSceneObject,
                                    &ui.enemyTwoScoreSceneObject, &ui.enemyThreeScoreSceneObject,
                                    &ui.enemyFourScoreSceneObject};
            ObjectRefArray end = {&ui.playerScoreEndLevelObject, &ui.enemyOneScoreEndLevelObject,
                                  &ui.enemyTwoScoreEndLevelObject, &ui.enemyThreeScoreEndLevelObject,
                                  &ui.enemyFourScoreEndLevelObject};
            ObjectRefArray labels = {&ui.playerScoreSceneFollower, &ui.enemyOneScoreSceneFollower,
                                     &ui.enemyTwoScoreSceneFollower, &ui.enemyThreeScoreSceneFollower,
                                     &ui.enemyFourScoreSceneFollower};
            for (int i = 0; i < 5; ++i) {
                GameObject& row = w.create("Row" + std::to_string(i), &rows);
                w.create("Name", &row).addComponent<Text>().text = "?";
                w.create("Score", &row).addComponent<Text>();
                *scene[i] = row.ref();
                // A result row drops in by its animator and rings its sound (looping here,
                // so a test can see it was started whenever it looks).
                GameObject& result = w.create("Result" + std::to_string(i), &results);
                result.addComponent<Animator>();
                auto& ring = result.addComponent<AudioSource>();
                ring.clip = "coin";
                ring.loop = true;
                *end[i] = result.ref();
                // A label holds its text somewhere below it.
                GameObject& label = w.create("Label" + std::to_string(i));
                label.addComponent<Animator>();
                w.create("Caption", &label).addComponent<Text>();
                *labels[i] = label.ref();
            }
        });
        ASSERT_TRUE(w.loadScene("Level 1"));
        gm = GameManager::instance.get();
        ui = UIManager::instance.get();
    }
    using ObjectRefArray = std::array<Ref<GameObject>*, 5>;

    void setScores(std::array<int, 5> s) {
        gm->setPlayerScore(s[0]);
        gm->setEnemyOneScore(s[1]);
        gm->setEnemyTwoScore(s[2]);
        gm->setEnemyThreeScore(s[3]);
        gm->setEnemyFourScore(s[4]);
    }
    std::array<int, 5> ranks() const {
        return {ui->playerRank, ui->enemyOneRank, ui->enemyTwoRank, ui->enemyThreeRank, ui->enemyFourRank};
    }
    std::array<int, 5> resultPositions() const {
        return {ui->playerScoreEndLevelObject->transform().siblingIndex(),
                ui->enemyOneScoreEndLevelObject->transform().siblingIndex(),
                ui->enemyTwoScoreEndLevelObject->transform().siblingIndex(),
                ui->enemyThreeScoreEndLevelObject->transform().siblingIndex(),
                ui->enemyFourScoreEndLevelObject->transform().siblingIndex()};
    }
};

}  // namespace

TEST_F(Board, RanksFollowTheScores) {
    struct Case {
        const char* name;
        std::array<int, 5> scores;  // player, rival one .. four
        std::array<int, 5> ranks;
    };
    const Case cases[] = {
        {"all zero keep the starting order", {0, 0, 0, 0, 0}, {0, 1, 2, 3, 4}},
        {"player shares the top", {5, 5, 4, 0, 0}, {0, 1, 2, 3, 4}},
        {"two rivals above the player", {3, 5, 5, 0, 0}, {2, 1, 0, 3, 4}},
        {"rival above a tie of rival and player", {4, 6, 4, 0, 0}, {2, 0, 1, 3, 4}},
        {"later rival above earlier on a tie", {1, 2, 3, 7, 7}, {4, 3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a fresh scene with the starting order
        setScores(c.scores);
        for (int i = 0; i < 4; ++i) w.frame(0.02f);
        EXPECT_EQ(ranks(), c.ranks);
    }
}

TEST_F(Board, ResultRowsEndInTheScoreRowsOrderWhenNoScoreIsZero) {
    setScores({3, 9, 1, 4, 6});
    for (int i = 0; i < 4; ++i) w.frame(0.02f);
    EXPECT_EQ(ranks(), (std::array<int, 5>{3, 0, 4, 2, 1}));
    EXPECT_EQ(resultPositions(), ranks());
}

TEST_F(Board, LabelsShowRankNameAndScoreAfterNineSpaces) {
    setScores({12, 0, 4, 0, 0});
    for (int i = 0; i < 4; ++i) w.frame(0.02f);
    auto label = [](const Ref<GameObject>& l) { return l->getComponentInChildren<Text>()->text; };
    EXPECT_EQ(label(ui->playerScoreSceneFollower), "         1. You (12)");
    EXPECT_EQ(label(ui->enemyTwoScoreSceneFollower), "         2. Ashley (4)");
    EXPECT_EQ(label(ui->enemyOneScoreSceneFollower), "         3. William (0)");
    std::string s;
    UIManager::scoreLabelText(s, 2, "Ashley", 4, false);
    EXPECT_EQ(s, std::string(9, ' ') + "3. Ashley (4)");
    UIManager::scoreLabelText(s, 0, "", 0, true);
    EXPECT_EQ(s, std::string(9, ' ') + "1. You (0)");
}

TEST(ClockText, TwoDigitsRoundedHalfAwayFromZero) {
    const std::pair<float, const char*> cases[] = {{10.0f, "10"}, {9.6f, "10"},  {9.4f, "09"}, {5.0f, "05"},
                                                   {0.3f, "00"},  {0.5f, "01"},  {2.5f, "03"}, {123.0f, "123"},
                                                   {-0.3f, "00"}, {-2.6f, "-03"}};
    for (auto [v, text] : cases) EXPECT_EQ(UIManager::clockText(v), text) << v;
}

TEST_F(Board, StartHookSetsPlaying) {
    EXPECT_FALSE(gm->IsPlaying());
    Binding{"UIManager", "IsPlayingTrue", {}}.invoke();
    EXPECT_TRUE(gm->IsPlaying());
}

TEST_F(Board, ResultRowsDropInByRankAfterTheLevelEnds) {
    GameObject& pause = w.create("PauseButton");
    ui->pauseGameButton = pause.ref();
    setScores({2, 5, 0, 0, 0});
    for (int i = 0; i < 10; ++i) w.frame(0.02f);
    gm->setIsEndOfLevel(true);
    for (int i = 0; i < 100; ++i) w.frame(0.02f);  // 2 s: a scheduled check comes due
    ASSERT_TRUE(ui->isUiAnimationsPlay);
    EXPECT_FALSE(pause.activeSelf());
    // Rival one (rank 0) has dropped 1/6 s after the start, the fifth row 5/6 s after.
    for (int i = 0; i < 60; ++i) w.frame(0.02f);
    for (Ref<GameObject>* row :
         {&ui->playerScoreEndLevelObject, &ui->enemyOneScoreEndLevelObject, &ui->enemyFourScoreEndLevelObject}) {
        EXPECT_TRUE((*row)->getComponent<Animator>()->getBool("Down"));
        EXPECT_TRUE((*row)->getComponent<AudioSource>()->isPlaying());
        EXPECT_NEAR((*row)->getComponent<AudioSource>()->pitch, 1.1f, 1e-5f);  // raised once
    }
}

TEST_F(Board, NothingDropsBeforeTheEnd) {
    for (int i = 0; i < 150; ++i) w.frame(0.02f);
    EXPECT_FALSE(ui->isUiAnimationsPlay);
    EXPECT_FALSE(ui->playerScoreEndLevelObject->getComponent<Animator>()->getBool("Down"));
    EXPECT_FALSE(ui->playerScoreEndLevelObject->getComponent<AudioSource>()->isPlaying());
}

namespace {

// The board with its end screen: the screens' objects, the money texts, the panels.
struct EndScreen : Board {
    GameObject *endLevel = nullptr, *joystick = nullptr, *sceneScores = nullptr, *money = nullptr, *bonus = nullptr,
               *unlock = nullptr, *pausePanel = nullptr, *pauseButton = nullptr;
    Text *moneyText = nullptr, *rewardText = nullptr;

    void SetUp() override {
        Board::SetUp();
        auto make = [&](const char* name, bool active) {
            GameObject& o = w.create(name);
            o.setActive(active);
            return &o;
        };
        endLevel = make("EndLevel", false);
        joystick = make("Joystick", true);
        sceneScores = make("SceneScores", false);
        money = make("Money", true);
        bonus = make("FirstPlace", false);
        unlock = make("CarProgressPanel", false);
        pausePanel = make("PausePanel", false);
        pauseButton = make("PauseButton", true);
        moneyText = &money->addComponent<Text>();
        rewardText = &w.create("Reward", endLevel).addComponent<Text>();
        ui->endLevel = endLevel->ref();
        ui->joystick = joystick->ref();
        ui->sceneScores = sceneScores->ref();
        ui->availableMoneyUI = money->ref();
        ui->availableMoneyText = moneyText;
        ui->levelMoneyText = rewardText;
        ui->oneStBonusText = bonus->ref();
        ui->carProgressPanel = unlock->ref();
        ui->pauseGamePanel = pausePanel->ref();
        ui->pauseGameButton = pauseButton->ref();
        ui->nextLevel = "Level 2";
        for (int i = 0; i < 5; ++i) {
            Ref<Text>* names[] = {&ui->playerNameEndLevelText, &ui->enemyOneNameEndLevelText,
                                  &ui->enemyTwoNameEndLevelText, &ui->enemyThreeNameEndLevelText,
                                  &ui->enemyFourNameEndLevelText};
            Ref<Text>* scores[] = {&ui->playerScoreEndLevelText, &ui->enemyOneScoreEndLevelText,
                                   &ui->enemyTwoScoreEndLevelText, &ui->enemyThreeScoreEndLevelText,
                                   &ui->enemyFourScoreEndLevelText};
            *names[i] = &w.create("Name", ui->playerScoreEndLevelObject.get()).addComponent<Text>();
            *scores[i] = &w.create("Score", ui->playerScoreEndLevelObject.get()).addComponent<Text>();
        }
        Input::instance().reset();
        w.setTimeScale(1.0f);  // a case before may have paused
    }
    void TearDown() override { Input::instance().reset(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) w.frame(0.02f);
    }
    // Plays with these scores, then ends the level and runs a few frames.
    void finish(std::array<int, 5> scores) {
        gm->setIsPlaying(true);
        setScores(scores);
        frames(5);
        gm->setIsPlaying(false);
        gm->setIsEndOfLevel(true);
        frames(2);
    }
};

}  // namespace

TEST_F(EndScreen, RewardIsTheScoreTimesTenForFirstPlaceAndTheScoreOtherwise) {
    struct Case {
        const char* name;
        std::array<int, 5> scores;
        int rank, reward;
        bool notice;
    };
    const Case cases[] = {
        {"first with 7", {7, 3, 0, 1, 0}, 0, 70, true},
        {"third with 7", {7, 9, 8, 0, 0}, 2, 7, false},
        {"second with 12", {12, 0, 13, 0, 0}, 1, 12, false},
        {"first with 12 shared with a rival", {12, 12, 0, 0, 0}, 0, 120, true},
        {"nothing scored", {0, 4, 0, 0, 0}, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        finish(c.scores);
        EXPECT_EQ(ui->playerRank, c.rank);
        EXPECT_EQ(ui->levelMoney, c.reward);
        EXPECT_EQ(rewardText->text, std::to_string(c.reward));
        EXPECT_TRUE(ui->isLevelMoneyCalculated);
        EXPECT_EQ(bonus->activeSelf(), c.notice);
    }
}

TEST_F(EndScreen, RewardIsFixedOnTheFirstFrameAfterTheEnd) {
    finish({7, 3, 0, 0, 0});
    ASSERT_EQ(ui->levelMoney, 70);
    setScores({9, 30, 0, 0, 0});  // a late delivery and a rival passing the player
    frames(10);
    EXPECT_EQ(ui->playerRank, 1);
    EXPECT_EQ(ui->levelMoney, 70);
    EXPECT_EQ(rewardText->text, "70");
    EXPECT_FALSE(bonus->activeSelf());  // the notice follows the rank, the reward does not
}

TEST_F(EndScreen, TheRewardIsPaidIntoTheSavedMoneyOnce) {
    gm->setAvailableMoney(5);
    Binding{"UIManager", "GetLevelMoney", {}}.invoke();  // before the end: nothing to pay
    EXPECT_EQ(store.store->getInt("AvailableMoney"), 5);
    finish({7, 3, 0, 0, 0});
    Binding{"UIManager", "GetLevelMoney", {}}.invoke();
    Binding{"UIManager", "GetLevelMoney", {}}.invoke();
    EXPECT_EQ(gm->AvailableMoney(), 75);
    EXPECT_EQ(store.store->getInt("AvailableMoney"), 75);
    frames(1);
    EXPECT_EQ(moneyText->text, "75");
}

TEST_F(EndScreen, ScreensFollowTheCourseOfTheLevel) {
    // waiting: end screen hidden, scoreboard hidden, money display as the scene left it
    frames(3);
    EXPECT_FALSE(endLevel->activeSelf());
    EXPECT_FALSE(sceneScores->activeSelf());
    EXPECT_TRUE(money->activeSelf());
    EXPECT_TRUE(joystick->activeSelf());
    // playing
    gm->setIsPlaying(true);
    frames(1);
    EXPECT_FALSE(endLevel->activeSelf());
    EXPECT_TRUE(sceneScores->activeSelf());
    EXPECT_FALSE(money->activeSelf());
    EXPECT_TRUE(joystick->activeSelf());
    // ended
    gm->setIsPlaying(false);
    gm->setIsEndOfLevel(true);
    frames(1);
    EXPECT_TRUE(endLevel->activeSelf());
    EXPECT_FALSE(sceneScores->activeSelf());
    EXPECT_TRUE(money->activeSelf());
    EXPECT_FALSE(joystick->activeSelf());
    EXPECT_TRUE(ui->isAvailableMoneyActivated);
}

TEST_F(EndScreen, ResultRowsNameTheCarsByRankAndShowTheirScores) {
    finish({4, 6, 4, 0, 2});
    auto text = [](const Ref<Text>& t) { return t->text; };
    EXPECT_EQ(text(ui->enemyOneNameEndLevelText), "1. William");
    EXPECT_EQ(text(ui->enemyTwoNameEndLevelText), "2. Ashley");
    EXPECT_EQ(text(ui->playerNameEndLevelText), "3. You");
    EXPECT_EQ(text(ui->enemyFourNameEndLevelText), "4. Madison");
    EXPECT_EQ(text(ui->enemyThreeNameEndLevelText), "5. Joshua");
    EXPECT_EQ(text(ui->playerScoreEndLevelText), "4");
    EXPECT_EQ(text(ui->enemyOneScoreEndLevelText), "6");
    EXPECT_EQ(text(ui->enemyThreeScoreEndLevelText), "0");
}

TEST_F(EndScreen, NextShowsTheUnlockPanelWhileACarIsLocked) {
    for (int v : {1, 0, 0}) gm->_openedCars.add(v);
    finish({3, 0, 0, 0, 0});
    gm->setCurrentLevel(2);
    Binding{"UIManager", "NextButtonBehaviour", {}}.invoke();
    EXPECT_TRUE(unlock->activeSelf());
    EXPECT_EQ(gm->CurrentLevel(), 2);  // nothing left yet
}

TEST_F(EndScreen, LeavingTheLevelAdvancesTheSavedLevelExceptForTheGarage) {
    struct Case {
        const char* name;
        const char* hook;
        const char* arg;
        int level, bound, after;
    };
    const Case cases[] = {
        {"garage keeps the level", "LoadScene", "Car Select", 3, 4, 3},
        {"next level advances", "LoadScene", "Level 4", 3, 4, 4},
        {"the bound wraps to 1", "LoadScene", "Level 1", 4, 4, 1},
        {"continue advances", "CountinueButtonBehaviour", nullptr, 2, 10, 3},
        {"next with every car open advances", "NextButtonBehaviour", nullptr, 10, 10, 1},
        {"a scene that is not there keeps the level", "LoadScene", "Level 99", 3, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (const char* name : {"Level 2", "Level 4", "Car Select"}) w.registerScene(name, [](World&) {});
        for (int v : {1, 1}) gm->_openedCars.add(v);
        gm->availableLevelBound = c.bound;
        gm->setCurrentLevel(c.level);
        Binding b{"UIManager", c.hook, {}};
        if (c.arg) b.arg = std::string(c.arg);
        EXPECT_TRUE(b.invoke());
        EXPECT_EQ(store.store->getInt("CurrentLevel"), c.after);
        EXPECT_FALSE(unlock->activeSelf());
    }
}

TEST_F(EndScreen, ASceneChangeThatFailsLeavesTheSavedLevelAsItWas) {
    // Each tap of the next control on a broken way on leaves the player here: the level number
    // stays, whether the scene is unknown or fails while it is built.
    for (const char* next : {"Level 99", "Broken"}) {
        SCOPED_TRACE(next);
        SetUp();
        w.registerScene("Broken", [](World&) { throw std::runtime_error("the scene is broken"); });
        for (int v : {1, 1}) gm->_openedCars.add(v);
        gm->setCurrentLevel(3);
        ui->nextLevel = next;
        log::startCapture();
        for (int tap = 0; tap < 3; ++tap) {
            Binding{"UIManager", "NextButtonBehaviour", {}}.invoke();
            frames(50);  // past the loading screen's fade, where a scene is built
        }
        const std::string logged = log::stopCapture();
        EXPECT_NE(logged.find(std::string("\"") + next + "\""), std::string::npos) << logged;
        EXPECT_EQ(w.sceneName(), "Level 1");
        EXPECT_EQ(gm->CurrentLevel(), 3);
        EXPECT_EQ(store.store->getInt("CurrentLevel"), 3);
    }
}

TEST_F(EndScreen, NoPauseStartsWhileTheLoadingScreenIsUp) {
    // The screen lies over everything and takes every tap: a pause begun under it could not be
    // resumed, and it would stop a fade on scaled time half-way.
    registerUiTypes();
    registerGameTypes();
    useSceneFiles(w, CONVOY_SOURCE_DIR "/assets");
    w.registerScene("Level 2", [](World& w) { w.create("Marker"); });
    struct Case {
        const char* name;
        bool backKey;  // else the pause control
    };
    for (const Case& c : {Case{"the back key", true}, Case{"the pause control", false}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        gm->_openedCars.add(1);
        gm->setIsPlaying(true);
        Binding{"UIManager", "NextButtonBehaviour", {}}.invoke();
        ASSERT_TRUE(Loading::isShown());
        frames(15);  // 0.3 s into the 0.8 s fade
        if (c.backKey) Input::instance().setKey(Key::Escape, true);
        else Binding{"UIManager", "PauseGame", {}}.invoke();
        frames(2);
        EXPECT_EQ(w.timeScale(), 1.0f);
        EXPECT_FALSE(pausePanel->activeSelf());
        EXPECT_TRUE(pauseButton->activeSelf());
        frames(25);
        EXPECT_EQ(w.sceneName(), "Level 2");
        Input::instance().reset();
        frames(25);
        EXPECT_FALSE(Loading::isShown());
    }
}

TEST_F(EndScreen, PauseFreezesTheScaledClockUntilResume) {
    frames(5);
    pauseButton->setActive(false);  // as the pause control hides it
    Binding{"UIManager", "PauseGame", {}}.invoke();
    const double at = w.timeExact();
    frames(50);
    EXPECT_EQ(w.timeScale(), 0.0f);
    EXPECT_EQ(w.timeExact(), at);
    Binding{"UIManager", "ResumeGame", {}}.invoke();
    EXPECT_TRUE(pauseButton->activeSelf());
    frames(50);
    EXPECT_NEAR(w.timeExact() - at, 1.0, 1e-4);
}

TEST_F(EndScreen, EscapeHeldPausesOutsideTheTutorial) {
    struct Case {
        const char* scene;
        bool pauses;
    };
    for (const Case& c : {Case{"Level 1", true}, Case{"Tutorial Level", false}}) {
        SCOPED_TRACE(c.scene);
        SetUp();
        gm->currentScene = c.scene;
        gm->setIsPlaying(true);
        frames(2);
        Input::instance().setKey(Key::Escape, true);
        frames(3);
        EXPECT_EQ(pausePanel->activeSelf(), c.pauses);
        EXPECT_EQ(pauseButton->activeSelf(), !c.pauses);
        EXPECT_EQ(w.timeScale(), c.pauses ? 0.0f : 1.0f);
        Input::instance().setKey(Key::Escape, false);
        // The key gone, the game stays paused until the resume control.
        frames(3);
        EXPECT_EQ(w.timeScale(), c.pauses ? 0.0f : 1.0f);
    }
}

TEST_F(Board, ScoreRowsShowEachCarsNameAndScore) {
    setScores({3, 9, 0, 4, 6});
    for (int i = 0; i < 4; ++i) w.frame(0.02f);
    auto text = [](const Ref<GameObject>& row, const char* child) {
        return row->transform().find(child)->gameObject().getComponent<Text>()->text;
    };
    const std::pair<Ref<GameObject>*, std::pair<const char*, const char*>> rows[] = {
        {&ui->playerScoreSceneObject, {"You", "3"}},
        {&ui->enemyOneScoreSceneObject, {"William", "9"}},
        {&ui->enemyTwoScoreSceneObject, {"Ashley", "0"}},
        {&ui->enemyThreeScoreSceneObject, {"Joshua", "4"}},
        {&ui->enemyFourScoreSceneObject, {"Madison", "6"}}};
    for (const auto& [row, expected] : rows) {
        EXPECT_EQ(text(*row, "Name"), expected.first);
        EXPECT_EQ(text(*row, "Score"), expected.second);
    }
    // The row moved with its score: rival one's row stands first.
    EXPECT_EQ(ui->enemyOneScoreSceneObject->transform().siblingIndex(), 0);
}
