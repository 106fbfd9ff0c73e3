#include "level/ui_manager.h"
#include "train/train_fixture.h"

using namespace convoy;
using namespace game;
using gametest::TrainLevel;

namespace {

// Notes, at each trigger contact of its car, the car's isOnPoint as the train left it.
struct ContactProbe : Component {
    std::vector<bool> onPointSeen;
    void onTriggerBegin(const Contact&) override {
        onPointSeen.push_back(gameObject().getComponent<PlayerActions>()->isOnPoint);
    }
};

struct DeliveryLevel : TrainLevel {
    GameObject* point = nullptr;
    GameObject* follower = nullptr;
    Animator* followerAnim = nullptr;
    int increases = 0;  // "Increase" triggers seen on the player's score label

    void SetUp() override {
        TrainLevel::SetUp();
        point = &gametest::addBox(w, "Point", "AssemblyPoint", {0, 0, 50}, {4, 4, 4}, true);
        PointSpawnerManual::instance->currentAssemblyPoint = point->ref();
        auto& ui = w.create("UI").addComponent<UIManager>();
        follower = &w.create("PlayerLabel");
        followerAnim = &follower->addComponent<Animator>();
        ui.playerScoreSceneFollower = follower->ref();
    }

    // One frame; a fired "Increase" is counted and cleared, as the label's animation would.
    void frame(float dt) {
        w.frame(dt);
        if (followerAnim->isTriggerSet("Increase")) {
            ++increases;
            followerAnim->resetTrigger("Increase");
        }
    }
    // Drives the car into the point; returns the game time of the frame whose physics step
    // reported the contact (the unloading routine's clock starts there).
    float enter(float dt = 0.02f) {
        car->transform().setPosition(point->transform().position());
        for (int i = 0; i < 10 && !pa->isOnPoint; ++i) frame(dt);
        EXPECT_TRUE(pa->isOnPoint);
        return w.time();
    }
    void leave() {
        car->transform().setPosition({0, 0, 100});
        frame(0.02f);
    }

    void boardMany(int n) {
        for (int i = 0; i < n; ++i) board(person("P" + std::to_string(i)));
        tick(n / 4 + 2);
    }

    // Runs frames until `seconds` have passed since the entry, noting the time of each delivery.
    std::vector<float> run(float seconds, float entry, float frame = 0.02f) {
        std::vector<float> times;
        int last = pa->score;
        while (w.time() - entry < seconds - 1e-4f) {
            this->frame(frame);
            if (pa->score != last) {
                for (int i = last; i < pa->score; ++i) times.push_back(w.time() - entry);
                last = pa->score;
            }
        }
        return times;
    }
};

}  // namespace

TEST_F(DeliveryLevel, DeliversFromTheFrontEveryFifteenHundredthsAfterSixTenths) {
    boardMany(10);
    ASSERT_EQ(pa->TrailerParts.count(), 2);
    Ref<GameObject> front = pa->Passengers[0], second = pa->Passengers[1];
    const float frame = 0.01f;
    const float entry = enter(frame);
    std::vector<float> times = run(2.1f, entry, frame);
    ASSERT_EQ(times.size(), 10u);
    for (size_t i = 0; i < times.size(); ++i) {
        const float due = 0.6f + 0.15f * float(i);
        EXPECT_GE(times[i], due - 1e-3f) << i;
        // A wait ends on the first frame at or after its time, so each of the i + 1 waits
        // so far may have run over by up to one frame.
        EXPECT_LE(times[i], due + float(i + 1) * frame + 1e-3f) << i;
    }
    EXPECT_EQ(pa->score, 10);
    EXPECT_EQ(GameManager::instance->PlayerScore(), 10);
    EXPECT_EQ(front->tag(), "TransportedPerson");
    EXPECT_EQ(second->tag(), "TransportedPerson");
    EXPECT_EQ(increases, 10);
    EXPECT_TRUE(pa->Passengers.empty());
}

TEST_F(DeliveryLevel, LeavingAfterOneSecondKeepsTheRest) {
    boardMany(10);
    const float entry = enter();
    run(1.0f, entry);
    leave();
    EXPECT_FALSE(pa->isOnPoint);
    run(2.0f, entry);
    EXPECT_EQ(pa->score, 3);
    EXPECT_EQ(pa->Passengers.count(), 7);
}

// A car meets the point with its body and with its pickup zone; it still unloads once.
TEST_F(DeliveryLevel, BodyAndPickupZoneInsideThePointUnloadOnce) {
    GameObject& zone = w.create("PickupZone", car);
    auto& box = zone.addComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = {2, 1.2f, 2};
    boardMany(10);
    const float dt = 0.01f;
    const float entry = enter(dt);
    std::vector<float> times = run(1.0f, entry, dt);
    // 0.6, 0.75 and 0.9 s; two routines would have doubled that.
    ASSERT_EQ(times.size(), 3u);
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_GE(times[i], 0.6f + 0.15f * float(i) - 1e-3f) << i;
        EXPECT_LE(times[i], 0.6f + 0.15f * float(i) + float(i + 1) * dt + 1e-3f) << i;
    }
    // The zone leaves first while the body stays inside: the car is still on the point.
    box.center = {0, 0, 60};
    frame(dt);
    EXPECT_TRUE(pa->isOnPoint);
    leave();
    EXPECT_FALSE(pa->isOnPoint);
    run(2.5f, entry, dt);
    EXPECT_EQ(pa->score, 3);
    EXPECT_EQ(pa->Passengers.count(), 7);

    // Back in with both: one routine again, the seven leave one per 0.15 s.
    const float again = enter(dt);
    times = run(2.0f, again, dt);
    EXPECT_EQ(times.size(), 7u);
    EXPECT_EQ(pa->score, 10);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 0.15f - 1e-3f) << i;
}

TEST_F(DeliveryLevel, EmptyCarSetsOnPointAndScoresNothing) {
    const float entry = enter();
    run(1.0f, entry);
    EXPECT_TRUE(pa->isOnPoint);
    EXPECT_EQ(pa->score, 0);
}

TEST_F(DeliveryLevel, TouchingAPointWhileNoneIsOpenDeliversNothing) {
    boardMany(3);
    auto& probe = car->addComponent<ContactProbe>();
    PointSpawnerManual::instance->currentAssemblyPoint = nullptr;
    car->transform().setPosition(point->transform().position());
    frame(0.02f);
    // The contact set the flag; the same frame's look-up found no open point and cleared it.
    ASSERT_EQ(probe.onPointSeen.size(), 1u);
    EXPECT_TRUE(probe.onPointSeen[0]);
    EXPECT_FALSE(pa->isOnPoint);
    const float entry = w.time();
    run(1.0f, entry);
    EXPECT_FALSE(pa->isOnPoint);
    EXPECT_EQ(pa->score, 0);
    EXPECT_EQ(pa->Passengers.count(), 3);
}

TEST_F(DeliveryLevel, SurplusTrailersGoOnePerFrameFromTheBack) {
    boardMany(9);
    ASSERT_EQ(pa->TrailerParts.count(), 2);
    Ref<GameObject> back = pa->TrailerParts[1];
    // Deliver one: 8 passengers need one trailer.
    pa->Passengers.removeAt(0);
    tick();
    EXPECT_EQ(pa->TrailerParts.count(), 1);
    EXPECT_EQ(pa->Seats.count(), 8);
    EXPECT_TRUE(back.exists());  // destroyed 0.2 s later
    tick(11);
    EXPECT_FALSE(back.exists());
    EXPECT_EQ(pa->TrainInvariantViolation(), "");

    // Down to 4 passengers at once: the remaining trailer goes on the next frame.
    while (pa->Passengers.count() > 4) pa->Passengers.removeAt(0);
    tick();
    EXPECT_EQ(pa->TrailerParts.count(), 0);
    EXPECT_EQ(pa->Seats.count(), 4);
}

TEST_F(DeliveryLevel, TwoSurplusTrailersNeedTwoFrames) {
    boardMany(13);
    ASSERT_EQ(pa->TrailerParts.count(), 3);
    while (pa->Passengers.count() > 5) pa->Passengers.removeAt(0);
    w.frame(0.0f);  // a frame without a physics tick
    EXPECT_EQ(pa->TrailerParts.count(), 2);
    w.frame(0.0f);
    EXPECT_EQ(pa->TrailerParts.count(), 1);
    w.frame(0.0f);
    EXPECT_EQ(pa->TrailerParts.count(), 1);
}

TEST_F(DeliveryLevel, ThreePassengersAndOneTrailerKeepTheTrailer) {
    boardMany(5);
    ASSERT_EQ(pa->TrailerParts.count(), 1);
    pa->Passengers.removeAt(0);
    pa->Passengers.removeAt(0);
    tick(3);
    EXPECT_EQ(pa->TrailerParts.count(), 1);
}

TEST_F(DeliveryLevel, AfterAFrontDeliveryTheLastSlotNamesTheSamePassengerTwice) {
    boardMany(6);
    pa->Passengers.removeAt(0);
    tick();
    TrailerActions& t = trailer(0);
    EXPECT_TRUE(t.passengers[0] == pa->Passengers[4]);
    EXPECT_TRUE(t.passengers[1] == pa->Passengers[4]);
}

TEST_F(DeliveryLevel, FocusArrowShowsOnlyWithAnOpenPointAndPassengers) {
    GameObject& arrow = w.create("Arrow", car);
    pa->focusArrow = arrow.ref();
    point->transform().setPosition({10, 0, 0});
    tick(2);
    EXPECT_FALSE(arrow.activeSelf());  // no passengers
    board(person("P"));
    tick(2);
    EXPECT_TRUE(arrow.activeSelf());
    EXPECT_GT(arrow.transform().forward().x, 0.99f);
    PointSpawnerManual::instance->currentAssemblyPoint = nullptr;
    tick(2);
    EXPECT_FALSE(arrow.activeSelf());
}
