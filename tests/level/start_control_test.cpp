#include <gtest/gtest.h>

#include "game/fixtures.h"
#include "level/start_control.h"
#include "level/ui_manager.h"
#include "platform/ui/ui.h"

using namespace convoy;
using namespace game;

namespace {

struct StartControlTest : ::testing::Test {
    gametest::FreshStore store;
    World w;
    GameObject* button = nullptr;

    void SetUp() override {
        w.registerScene("Level 1", [](World& w) {
            gametest::addCars(w);
            w.create("GameManager").addComponent<GameManager>();
            w.create("UI").addComponent<UIManager>();
            GameObject& start = w.create("StartButton");
            start.addComponent<Button>().onClick.add(Binding{"UIManager", "IsPlayingTrue", {}});
            start.addComponent<StartControl>();
        });
        ASSERT_TRUE(w.loadScene("Level 1"));
        button = w.find("StartButton");
        ASSERT_NE(button, nullptr);
    }
};

TEST_F(StartControlTest, StaysWhileWaitingAndStepsAsideWhenPressed) {
    for (int i = 0; i < 5; ++i) w.frame(1.0f / 60);
    EXPECT_TRUE(button->activeSelf());
    ASSERT_TRUE(button->getComponent<Button>()->press());
    w.frame(1.0f / 60);
    EXPECT_TRUE(GameManager::instance->IsPlaying());
    EXPECT_FALSE(button->activeSelf());
}

TEST_F(StartControlTest, StepsAsideWhenPlayBeganWithoutIt) {
    UIManager::instance->IsPlayingTrue();
    w.frame(1.0f / 60);
    EXPECT_FALSE(button->activeSelf());
}

}  // namespace
