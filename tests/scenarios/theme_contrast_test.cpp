// Every level's labels and controls against its own ground: the colours are read from the
// shipped scenes and templates as the game loads them (the ground's mesh, the car labels'
// texts, the joystick, the point clock), and each control's edge must stand 3:1 off the
// ground by WCAG 2.x relative luminance, the rule for controls and graphics; the label
// letters 4.5:1 off their rim, the rule for text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/fixtures.h"
#include "game/game_manager.h"
#include "level/point_spawner_manual.h"
#include "level/tutorial.h"
#include "level/ui_manager.h"
#include "platform/core/world.h"
#include "platform/data/scene_files.h"
#include "platform/render/components.h"
#include "platform/ui/joystick.h"
#include "platform/ui/ui.h"
#include "program/register_program.h"

using namespace convoy;

namespace {

float channelToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

float relativeLuminance(Color c) {
    return 0.2126f * channelToLinear(c.r) + 0.7152f * channelToLinear(c.g) + 0.0722f * channelToLinear(c.b);
}

float contrastRatio(Color a, Color b) {
    const float la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// What the screen shows where `top` is blended over `under` (the UI pass blends by alpha).
Color over(Color top, Color under) {
    const float a = top.a;
    return {top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a), top.b * a + under.b * (1 - a), 1};
}

Text* firstText(GameObject& o) {
    if (Text* t = o.getComponent<Text>()) return t;
    for (GameObject* c : o.transform().children())
        if (Text* t = firstText(*c)) return t;
    return nullptr;
}

}  // namespace

TEST(Contrast, RatiosOfKnownColours) {
    struct Case {
        Color a, b;
        float ratio;
    };
    const float grey = 0x77 / 255.0f;
    const Case cases[] = {
        {{1, 1, 1, 1}, {0, 0, 0, 1}, 21.0f},
        {{0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}, 1.0f},
        {{grey, grey, grey, 1}, {1, 1, 1, 1}, 4.48f},  // #777 on white, just under 4.5
        {{0, 0, 1, 1}, {1, 1, 1, 1}, 8.59f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(contrastRatio(c.a, c.b), c.ratio, 0.01f);
        EXPECT_NEAR(contrastRatio(c.b, c.a), c.ratio, 0.01f);
    }
    EXPECT_NEAR(over({0, 0, 0, 0.5f}, {1, 1, 1, 1}).r, 0.5f, 1e-6f);
}

class ThemeContrast : public testing::TestWithParam<std::string> {};

TEST_P(ThemeContrast, LabelsJoystickAndClockStandOffTheGround) {
    gametest::FreshStore store;
    gametest::ShippedSounds sounds;
    game::registerGame();
    World w;
    useSceneFiles(w, CONVOY_SOURCE_DIR "/assets");
    ASSERT_TRUE(w.loadScene(GetParam()));

    // The ground slab is drawn itself, or as patches of its colour that leave the roads out.
    GameObject* groundObject = w.find("Ground");
    ASSERT_NE(groundObject, nullptr);
    const MeshRenderer* groundMesh = groundObject->getComponent<MeshRenderer>();
    if (!groundMesh)
        if (GameObject* patch = w.find("GroundPatch")) groundMesh = patch->getComponent<MeshRenderer>();
    ASSERT_NE(groundMesh, nullptr);
    const Color ground = groundMesh->color;
    const game::UIManager* ui = game::UIManager::instance.get();
    ASSERT_NE(ui, nullptr);

    // The car labels: a rim on every one, dark against the ground, the letters light on it.
    const Ref<GameObject> labels[5] = {ui->playerScoreSceneFollower, ui->enemyOneScoreSceneFollower,
                                       ui->enemyTwoScoreSceneFollower, ui->enemyThreeScoreSceneFollower,
                                       ui->enemyFourScoreSceneFollower};
    for (const Ref<GameObject>& label : labels) {
        ASSERT_TRUE(label.exists());
        SCOPED_TRACE(label->name());
        const Text* caption = firstText(*label.get());
        ASSERT_NE(caption, nullptr);
        EXPECT_GT(caption->outlineWidth, 0.0f);
        const Color rim = over(caption->outlineColor, ground);
        EXPECT_GE(contrastRatio(rim, ground), 3.0f);
        EXPECT_GE(contrastRatio(over(caption->color, rim), rim), 4.5f);
    }

    // The joystick: its rim against the ground, its ring against its rim.
    ASSERT_TRUE(ui->joystick.exists());
    const Joystick* stick = ui->joystick->getComponent<Joystick>();
    ASSERT_NE(stick, nullptr);
    const Color stickRim = over(stick->edgeColor, ground);
    EXPECT_GE(contrastRatio(stickRim, ground), 3.0f);
    EXPECT_GE(contrastRatio(over(stick->baseColor, stickRim), stickRim), 3.0f);
    EXPECT_GE(contrastRatio(over(stick->handleColor, stickRim), stickRim), 3.0f);

    // The point clock: its backing against the ground, its ring (white, then the last
    // point's red the sequencer paints it) against the backing.
    ASSERT_TRUE(ui->lastPointLifeTimer.exists());
    const Image* backing = ui->lastPointLifeTimer->getComponent<Image>();
    const Image* ring = ui->lastPointLifeTimerImage.get();
    ASSERT_NE(backing, nullptr);
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(backing, ring);
    const Color back = over(backing->color, ground);
    EXPECT_GE(contrastRatio(back, ground), 3.0f);
    EXPECT_GE(contrastRatio(over(ring->color, back), back), 3.0f);
    game::GameManager* gm = game::GameManager::instance.get();
    game::PointSpawnerManual* points = game::PointSpawnerManual::instance.get();
    ASSERT_NE(gm, nullptr);
    ASSERT_NE(points, nullptr);
    const Color white = ring->color;
    gm->setIsPlaying(true);
    if (game::Tutorial* tutorial = game::Tutorial::instance.get()) tutorial->isPassengerShow = true;  // its gate
    points->_currentPointCount = points->points.count();
    points->timer = points->spawnDelay;
    w.frame(1.0f / 60.0f);  // the last point opens
    ASSERT_NE(ring->color, white);
    EXPECT_GE(contrastRatio(over(ring->color, back), back), 3.0f);
}

std::vector<std::string> levelScenes() {
    std::vector<std::string> out;
    for (const std::string& name : sceneNames(CONVOY_SOURCE_DIR "/assets"))
        if (name.rfind("Level ", 0) == 0 || name == "Tutorial Level") out.push_back(name);
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, ThemeContrast, testing::ValuesIn(levelScenes()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string n;
                             for (char c : info.param)
                                 if (std::isalnum(static_cast<unsigned char>(c))) n += c;
                             return n;
                         });
