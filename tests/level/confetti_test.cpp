// Confetti over the end screen: only when the level has ended with the player first.
#include <gtest/gtest.h>

#include "game/fixtures.h"
#include "game/game_manager.h"
#include "level/confetti_rain.h"
#include "level/ui_manager.h"
#include "platform/ui/ui.h"

using namespace convoy;
using namespace game;

namespace {

struct Confetti : ::testing::Test {
    gametest::FreshStore store;
    World w;
    GameManager* gm = nullptr;
    UIManager* ui = nullptr;
    ConfettiRain* rain = nullptr;

    void SetUp() override {
        w.registerScene("Level 1", [](World& w) {
            gametest::addCars(w);
            w.create("GameManager").addComponent<GameManager>();
            w.create("UI").addComponent<UIManager>();
            GameObject& canvas = w.create("Canvas");
            canvas.addComponent<Canvas>();
            GameObject& rain = w.create("Confetti", &canvas);
            rain.addComponent<RectTransform>();
            rain.addComponent<ConfettiRain>().pieces = 12;
        });
        ASSERT_TRUE(w.loadScene("Level 1"));
        gm = GameManager::instance.get();
        ui = UIManager::instance.get();
        rain = w.findObjectOfType<ConfettiRain>();
        ASSERT_TRUE(gm && ui && rain);
    }
    int shownPieces() const {
        int n = 0;
        Transform& t = rain->transform();
        for (int i = 0; i < t.childCount(); ++i) n += t.child(i).gameObject().activeSelf() ? 1 : 0;
        return n;
    }
    std::vector<Vec2> places() const {
        std::vector<Vec2> out;
        Transform& t = rain->transform();
        for (int i = 0; i < t.childCount(); ++i)
            out.push_back(t.child(i).gameObject().getComponent<RectTransform>()->anchoredPosition);
        return out;
    }
};

}  // namespace

TEST_F(Confetti, FallsOnlyWhenTheLevelEndedWithThePlayerFirst) {
    struct Case {
        const char* name;
        bool ended;
        int rank;
        bool raining;
    } cases[] = {
        {"first during play", false, 0, false},
        {"ended, second", true, 1, false},
        {"ended, fifth", true, 4, false},
        {"ended, first", true, 0, true},
    };
    for (const Case& c : cases) {
        gm->setIsEndOfLevel(c.ended);
        gm->setIsPlaying(!c.ended);
        ui->playerRank = c.rank;
        w.frame(0.02f);
        EXPECT_EQ(rain->raining(), c.raining) << c.name;
        EXPECT_EQ(shownPieces(), c.raining ? 12 : 0) << c.name;
    }
}

TEST_F(Confetti, ThePiecesFallAndRunTheSameOnEveryRun) {
    ASSERT_EQ(rain->pieceCount(), 12);
    gm->setIsEndOfLevel(true);
    ui->playerRank = 0;
    w.frame(0.02f);
    const std::vector<Vec2> start = places();
    w.frame(0.1f);
    const std::vector<Vec2> later = places();
    int fell = 0;
    for (size_t i = 0; i < start.size(); ++i) fell += later[i].y < start[i].y ? 1 : 0;
    EXPECT_GE(fell, 10);  // a piece that wrapped round from the bottom is back at the top

    // Another level end from the start shows the same rain.
    ASSERT_TRUE(w.loadScene("Level 1"));
    gm = GameManager::instance.get();
    ui = UIManager::instance.get();
    rain = w.findObjectOfType<ConfettiRain>();
    gm->setIsEndOfLevel(true);
    ui->playerRank = 0;
    w.frame(0.02f);
    EXPECT_EQ(places(), start);
}
