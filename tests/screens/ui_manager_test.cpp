#include <gtest/gtest.h>

#include "game/fixtures.h"
#include "platform/anim/anim.h"
#include "platform/audio/audio.h"
#include "platform/ui/ui.h"
#include "screens/ui_manager.h"

using namespace convoy;
using namespace game;

namespace {

struct Board : ::testing::Test {
    // The store and the sounds are declared ahead of the world, so they are constructed before it
    // and destroyed after it.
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
                *scene[i] = w.create("Row" + std::to_string(i), &rows).ref();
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

    // Takes the scores in the order player, rival one to four. Nothing is ranked by the time it
    // returns as far as the tests rely on it, so they run frames before reading ranks.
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
    // Sibling indices of the result rows, listed by car like ranks(), so the two arrays can be
    // compared directly.
    std::array<int, 5> resultPositions() const {
        return {ui->playerScoreEndLevelObject->transform().siblingIndex(),
                ui->enemyOneScoreEndLevelObject->transform().siblingIndex(),
                ui->enemyTwoScoreEndLevelObject->transform().siblingIndex(),
                ui->enemyThreeScoreEndLevelObject->transform().siblingIndex(),
                ui->enemyFourScoreEndLevelObject->transform().siblingIndex()};
    }
};

}  // namespace

// Pins down how ties resolve, which is not by one fixed winner. With 5, 5, 4 the player keeps rank
// 0 over rival one, but with 4, 6, 4 rival two ends at 1 and the player, on the same score, at 2.
// Cars that all stand at zero keep their starting order, while rivals three and four tied at 7 end
// with the later one on top.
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
        // The framework has already run SetUp once, and it is called again for each case because a
        // tie can depend on the order the rows stood in before. Without it a case would start from
        // the order left by the previous one.
        SetUp();  // a fresh scene with the starting order
        setScores(c.scores);
        for (int i = 0; i < 4; ++i) w.frame(0.02f);
        EXPECT_EQ(ranks(), c.ranks);
    }
}

// The scores are all different and above zero, so no tie is involved: 9, 6, 4, 3, 1 give rival one
// rank 0, rival four 1, rival three 2, the player 3 and rival two 4.
TEST_F(Board, ResultRowsEndInTheScoreRowsOrderWhenNoScoreIsZero) {
    setScores({3, 9, 1, 4, 6});
    for (int i = 0; i < 4; ++i) w.frame(0.02f);
    EXPECT_EQ(ranks(), (std::array<int, 5>{3, 0, 4, 2, 1}));
    EXPECT_EQ(resultPositions(), ranks());
}

// Ranks count from 0 but labels count from 1. William has 0 points like rivals three and four, and
// comes third because cars at zero keep their starting order.
TEST_F(Board, LabelsShowRankNameAndScoreAfterNineSpaces) {
    setScores({12, 0, 4, 0, 0});
    for (int i = 0; i < 4; ++i) w.frame(0.02f);
    // The text sits on the Caption child and not on the label object itself, hence the search
    // through the children.
    auto label = [](const Ref<GameObject>& l) { return l->getComponentInChildren<Text>()->text; };
    EXPECT_EQ(label(ui->playerScoreSceneFollower), "         1. You (12)");
    EXPECT_EQ(label(ui->enemyTwoScoreSceneFollower), "         2. Ashley (4)");
    EXPECT_EQ(label(ui->enemyOneScoreSceneFollower), "         3. William (0)");
    std::string s;
    UIManager::scoreLabelText(s, 2, "Ashley", 4, false);
    EXPECT_EQ(s, std::string(9, ' ') + "3. Ashley (4)");
    // The same string is passed again, so this also checks that the function replaces the old
    // content instead of appending to it. With the last argument true the name shown is You.
    UIManager::scoreLabelText(s, 0, "", 0, true);
    EXPECT_EQ(s, std::string(9, ' ') + "1. You (0)");
}

TEST(ClockText, TwoDigitsRoundedHalfAwayFromZero) {
    // The halves tell this rounding apart from rounding to even, which would turn 2.5 into 02 and
    // 0.5 into 00. A small negative such as -0.3 must lose its sign, -2.6 keeps it in front of two
    // digits, and 123 shows that two digits are a minimum and not a limit.
    const std::pair<float, const char*> cases[] = {{10.0f, "10"}, {9.6f, "10"}, {9.4f, "09"}, {5.0f, "05"},
                                                   {0.3f, "00"},  {0.5f, "01"}, {2.5f, "03"}, {123.0f, "123"},
                                                   {-0.3f, "00"}, {-2.6f, "-03"}};
    for (auto [v, text] : cases) EXPECT_EQ(UIManager::clockText(v), text) << v;
}

// The hook is looked up by the strings given here, so renaming the method or its registration must
// be matched in this test.
TEST_F(Board, StartHookSetsPlaying) {
    EXPECT_FALSE(gm->IsPlaying());
    Binding{"UIManager", "IsPlayingTrue", {}}.invoke();
    EXPECT_TRUE(gm->IsPlaying());
}

TEST_F(Board, ResultRowsDropInByRankAfterTheLevelEnds) {
    // The plain board has no pause button, so one is made here to see that the end of the level
    // hides it.
    GameObject& pause = w.create("PauseButton");
    ui->pauseGameButton = pause.ref();
    setScores({2, 5, 0, 0, 0});
    // Lets the ranks settle before the level ends: rival one at 0, the player at 1, and rivals two
    // to four at 2, 3 and 4.
    for (int i = 0; i < 10; ++i) w.frame(0.02f);
    gm->setIsEndOfLevel(true);
    for (int i = 0; i < 100; ++i) w.frame(0.02f);  // 2 s: a scheduled check comes due
    ASSERT_TRUE(ui->isUiAnimationsPlay);
    EXPECT_FALSE(pause.activeSelf());
    // Rival one (rank 0) has dropped 1/6 s after the start, the fifth row 5/6 s after.
    for (int i = 0; i < 60; ++i) w.frame(0.02f);
    // Samples ranks 1, 0 and 4, the last being the latest row to drop. The 60 frames above add 1.2
    // s, which is more than the 5/6 s that row needs.
    for (Ref<GameObject>* row : {&ui->playerScoreEndLevelObject, &ui->enemyOneScoreEndLevelObject,
                                 &ui->enemyFourScoreEndLevelObject}) {
        EXPECT_TRUE((*row)->getComponent<Animator>()->getBool("Down"));
        EXPECT_TRUE((*row)->getComponent<AudioSource>()->isPlaying());
        EXPECT_NEAR((*row)->getComponent<AudioSource>()->pitch, 1.1f, 1e-5f);  // raised once
    }
}

TEST_F(Board, NothingDropsBeforeTheEnd) {
    // 3 s is longer than the 2 s in which the test above sees the scheduled check come due, so the
    // rows stay up because the level has not ended and not because too little time has passed.
    for (int i = 0; i < 150; ++i) w.frame(0.02f);
    EXPECT_FALSE(ui->isUiAnimationsPlay);
    EXPECT_FALSE(ui->playerScoreEndLevelObject->getComponent<Animator>()->getBool("Down"));
    EXPECT_FALSE(ui->playerScoreEndLevelObject->getComponent<AudioSource>()->isPlaying());
}
