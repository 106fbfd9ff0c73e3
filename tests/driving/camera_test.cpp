// The chase camera at the level end and the camera's poses over the player car's surface.
#include <gtest/gtest.h>

#include <vector>

#include "driving/camera_animations.h"
#include "driving/camera_follow.h"
#include "game/fixtures.h"
#include "game/game_manager.h"
#include "level/ui_manager.h"
#include "platform/anim/anim.h"
#include "platform/render/components.h"
#include "platform/render/effects.h"
#include "train/player_actions.h"

using namespace convoy;
using namespace game;

namespace {

// Five cars (the player at the origin, rival k at x = 100k), a game manager, a match
// screen whose ranks the tests set, and the camera: a rig with no target of its own (so
// only the end-of-level glide moves it), the follow, the animator and its two states.
struct Chase : ::testing::Test {
    gametest::FreshStore store;
    World w;
    GameManager* gm = nullptr;
    UIManager* ui = nullptr;
    GameObject* cam = nullptr;
    PlayerActions* player = nullptr;

    // The objects exist only once loadScene has run the callback, so the pointers are fetched
    // after it. Every call fetches them anew, which lets a test call this again to start over.
    void SetUp() override {
        w.registerScene("Level 1", [](World& w) {
            GameObject& car = gametest::addCars(w);
            car.addComponent<PlayerActions>();
            w.create("GameManager").addComponent<GameManager>();
            w.create("UI").addComponent<UIManager>();
            GameObject& rig = w.create("Main Camera");
            rig.transform().setPosition({0, 14, -11});
            rig.addComponent<FollowCameraRig>();
            auto& follow = rig.addComponent<CameraFollow>();
            // The car stands at the origin, so the offset from target to camera equals the rig's
            // own start position, (0, 14, -11).
            follow._target = car.ref();
            follow._camTransform = rig.ref();
            rig.addComponent<Animator>();
            rig.addComponent<CameraAnimations>();
            w.create("Lens", &rig).addComponent<Camera>();
        });
        ASSERT_TRUE(w.loadScene("Level 1"));
        gm = GameManager::instance.get();
        ui = UIManager::instance.get();
        cam = w.find("Main Camera");
        player = PlayerActions::instance.get();
        ASSERT_TRUE(gm && ui && cam && player);
    }
    // One frame is 0.02 seconds, so ticks(50) lasts one second.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) w.frame(0.02f);
    }
    // The order is the player, then rivals one to four. Each value is that car's rank and 0 is the
    // leader: {2, 1, 3, 0, 4} puts rival three first.
    void ranks(std::array<int, 5> r) {
        ui->playerRank = r[0];
        ui->enemyOneRank = r[1];
        ui->enemyTwoRank = r[2];
        ui->enemyThreeRank = r[3];
        ui->enemyFourRank = r[4];
    }
    CameraFollow& follow() const { return *cam->getComponent<CameraFollow>(); }
    FollowCameraRig& rig() const { return *cam->getComponent<FollowCameraRig>(); }
};


}  // namespace

TEST_F(Chase, TheOffsetIsTakenWhenPlayBeginsAndNothingMovesBeforeTheEnd) {
    ticks(1);
    EXPECT_LT(distance(follow()._offset, Vec3{0, 14, -11}), 1e-4f);
    // Rival one, at x = 100, now leads. A camera that heeded the ranks before the level end would
    // leave the player within the next 50 ticks.
    ranks({3, 0, 1, 2, 4});
    ticks(50);
    EXPECT_TRUE(rig().enabled());
    EXPECT_LT(distance(cam->transform().position(), Vec3{0, 14, -11}), 1e-4f);
}

TEST_F(Chase, AtTheEndTheCameraGlidesToTheLeader) {
    struct Case {
        const char* name;
        std::array<int, 5> ranks;
        const char* leader;
    };
    const Case cases[] = {
        {"the player first", {0, 1, 2, 3, 4}, "PlayerCar"},
        {"rival three first", {2, 1, 3, 0, 4}, "EnemyThree"},
        {"rival four first", {1, 2, 3, 4, 0}, "EnemyFour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the scene again for each case, so the glide starts from the pose over the player
        // and not from the last case's leader.
        SetUp();
        // The offset is taken in this first tick, while the camera still stands at its start pose;
        // the glide below depends on it.
        ticks(1);
        ranks(c.ranks);
        gm->setIsEndOfLevel(true);
        ticks(150);  // three seconds: ten smooth times
        GameObject* leader = w.find(c.leader);
        ASSERT_NE(leader, nullptr);
        EXPECT_EQ(follow()._target.get(), leader);
        EXPECT_FALSE(rig().enabled());
        const Vec3 at = leader->transform().position();
        // For rival three, at x = 300, the camera must come to rest at (300, 14, -11).
        EXPECT_LT(distance(cam->transform().position(), at + Vec3{0, 14, -11}), 0.05f);
        const Vec3 look = (at - cam->transform().position()).normalized();
        // A dot product of 0.9999 allows the view about 0.8 degrees off the line to the leader.
        EXPECT_GT(dot(cam->transform().forward(), look), 0.9999f);
    }
}

TEST_F(Chase, ANewLeaderIsFollowedOnTheNextPhysicsTick) {
    ticks(1);
    ranks({0, 1, 2, 3, 4});
    gm->setIsEndOfLevel(true);
    // Twenty ticks are 0.4 seconds, so the leader changes early in the glide; only the target is
    // checked here, not the position.
    ticks(20);
    EXPECT_EQ(follow()._target.get(), gm->_playerObject.get());
    ranks({1, 2, 0, 3, 4});
    ticks(1);
    EXPECT_EQ(follow()._target.get(), gm->_enemyTwoObject.get());
    // With no car at rank 0 the target stays.
    ranks({1, 2, 3, 4, 4});
    ticks(1);
    EXPECT_EQ(follow()._target.get(), gm->_enemyTwoObject.get());
}

// The steps share one animator and run in order, since Jump depends on what came before. The same
// road flags give Jump true after a ramp (third step) but false after the ground (last step). Road
// simply matches isRoad in each step.
TEST_F(Chase, JumpLastsFromARampUntilTheGround) {
    Animator& anim = *cam->getComponent<Animator>();
    struct Step {
        const char* name;
        bool ground, ramp, road;
        bool jump, roadPose;
    };
    const Step steps[] = {
        {"on the ground", true, false, false, false, false},
        {"touches a ramp", false, true, false, true, false},
        {"lands on a road", false, false, true, true, true},
        {"still on the road", false, false, true, true, true},
        {"back on the ground", true, false, false, false, false},
        {"a road from the ground", false, false, true, false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        player->isGround = s.ground;
        player->isRamp = s.ramp;
        player->isRoad = s.road;
        ticks(1);
        EXPECT_EQ(anim.getBool("Jump"), s.jump);
        EXPECT_EQ(anim.getBool("Road"), s.roadPose);
    }
}

// --- the shake and the burst on the player's rams and cuts ------------------------------------

TEST_F(Chase, WithoutAHitOfThePlayersTrainTheCameraDoesNotShake) {
    ticks(30);
    EXPECT_FALSE(follow().isShaking());
    EXPECT_EQ(follow().shakeOffset(), Vec3{});
    EXPECT_LT(distance(cam->transform().position(), Vec3{0, 14, -11}), 1e-6f);
}

TEST_F(Chase, AHitOfThePlayersTrainShakesTheCameraForAWhileAndBurstsAtTheContact) {
    GameObject& burstObject = w.create("RamBurst");
    auto& burst = burstObject.addComponent<ParticleSystem>();
    burst.playOnAwake = false;
    burst.looping = false;
    burst.rate = 0.0f;
    burst.burst = 20;
    follow().ramBurst = burstObject.ref();
    ticks(2);
    ASSERT_EQ(burst.particleCount(), 0);

    player->NoteTrainHit({3, 0, 4});
    ticks(2);
    EXPECT_TRUE(follow().isShaking());
    EXPECT_GT(distance(cam->transform().position(), Vec3{0, 14, -11}), 0.05f);
    EXPECT_EQ(burst.particleCount(), 20);
    EXPECT_LT(distance(burstObject.transform().position(), Vec3{3, 1, 4}), 1e-6f);

    ticks(int(follow().shakeSeconds / 0.02f) + 2);
    EXPECT_FALSE(follow().isShaking());
    EXPECT_LT(distance(cam->transform().position(), Vec3{0, 14, -11}), 1e-5f);
}

// The shake is laid over the drawing only: the rig's glide after it is the glide without it.
TEST_F(Chase, TheShakeLeavesTheRigsGlideAsItWas) {
    auto glide = [&](bool hit) {
        EXPECT_TRUE(w.loadScene("Level 1"));
        cam = w.find("Main Camera");
        player = PlayerActions::instance.get();
        rig().target = player->gameObject().ref();
        std::vector<Vec3> path;
        for (int i = 0; i < 60; ++i) {
            player->transform().setPosition({0.1f * float(i), 0, 0.2f * float(i)});
            if (hit && i == 5) player->NoteTrainHit({});
            w.frame(0.02f);
            if (i >= 30) path.push_back(cam->transform().position());
        }
        return path;
    };
    const std::vector<Vec3> calm = glide(false), shaken = glide(true);
    ASSERT_EQ(calm.size(), shaken.size());
    for (size_t i = 0; i < calm.size(); ++i) EXPECT_LT(distance(calm[i], shaken[i]), 1e-4f) << i;
}
