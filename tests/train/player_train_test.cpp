#include "train/train_fixture.h"
#include "platform/core/log.h"

using namespace convoy;
using namespace game;
using gametest::TrainLevel;

TEST_F(TrainLevel, BoardingOneToThirteenKeepsTheTrainInvariant) {
    Trace::instance().captureToMemory();
    for (int n = 1; n <= 13; ++n) {
        SCOPED_TRACE(n);
        GameObject& p = person("P" + std::to_string(n));
        board(p);
        EXPECT_EQ(p.tag(), "AvailablePerson");
        tick(2);  // the spawn tick, then the hand-out to the new trailer
        const int expectedTrailers = n <= 4 ? 0 : (n - 1) / 4;
        EXPECT_EQ(pa->TrailerParts.count(), expectedTrailers);
        EXPECT_EQ(pa->Seats.count(), 4 + 4 * expectedTrailers);
        EXPECT_EQ(pa->Passengers.count(), n);
        EXPECT_EQ(pa->TrainInvariantViolation(), "");
    }
    // Passengers ride where the lists say: the first four on the car, the rest in slots.
    for (int p = 0; p < 13; ++p) {
        GameObject* passenger = pa->Passengers[size_t(p)].get();
        GameObject* seat = pa->Seats[size_t(p)].get();
        ASSERT_TRUE(passenger && seat);
        EXPECT_TRUE(approxEqual(passenger->transform().position(), seat->transform().position(), 1e-4f)) << p;
    }
    for (GameObject* t : {pa->TrailerParts[0].get(), pa->TrailerParts[2].get()}) EXPECT_EQ(t->tag(), "PlayerTrailer");
    const std::string& trace = Trace::instance().captured();
    EXPECT_NE(trace.find(R"("type":"trailer.spawn","car":"Player","count":3)"), std::string::npos) << trace;
    EXPECT_NE(trace.find(R"("type":"board","car":"Player","person":"P13")"), std::string::npos);
    Trace::instance().close();
}

TEST_F(TrainLevel, FifthPassengerSpawnsFirstTrailerAtTheCarAndIsSlottedNextTick) {
    car->transform().setPosition({3, 0, 7});
    for (int n = 1; n <= 4; ++n) board(person("P" + std::to_string(n)));
    tick();
    EXPECT_TRUE(pa->TrailerParts.empty());
    GameObject& fifth = person("P5");
    board(fifth);
    tick();
    ASSERT_EQ(pa->TrailerParts.count(), 1);
    // Spawned at the car, then pulled one follow step (10 %) towards the oldest recorded
    // point, where the car stood on the fixture's first tick.
    EXPECT_TRUE(approxEqual(pa->TrailerParts[0]->transform().position(), {2.7f, 0, 6.3f}, 1e-4f));
    EXPECT_FALSE(trailer(0).passengers[0].exists());
    tick();
    EXPECT_TRUE(trailer(0).passengers[0] == fifth.ref());
}

TEST_F(TrainLevel, OnlyWaitingPeopleBoardAndBoardingResetsTheShield) {
    tick(300);  // 6 s: the level's opening shield has run out
    EXPECT_FALSE(pa->isShieldTrailer);
    for (const char* tag : {"AvailablePerson", "TransportedPerson", "Untagged"}) {
        GameObject& o = person(tag, tag);
        board(o);
        EXPECT_EQ(o.tag(), tag);
    }
    tick();
    EXPECT_TRUE(pa->Passengers.empty());
    EXPECT_FALSE(pa->isShieldTrailer);
    board(person("P"));
    tick();
    EXPECT_TRUE(pa->isShieldTrailer);
}

TEST_F(TrainLevel, ShieldClockRunsForShieldTimeAfterTheLastBoarding) {
    // SetUp ran one tick; the shield lasts while the timer is below 5 s (the timer sums
    // fixed steps, so the exact boundary tick is left to float rounding).
    tick(246);
    EXPECT_TRUE(pa->isShieldTrailer);  // 4.94 s
    tick(4);
    EXPECT_FALSE(pa->isShieldTrailer);  // 5.02 s
    EXPECT_NEAR(pa->shieldTimer, 5.02f, 1e-3f);
    board(person("P"));  // the overlap is reported after that tick's shield step
    EXPECT_EQ(pa->shieldTimer, 0.0f);
    tick(247);
    EXPECT_TRUE(pa->isShieldTrailer);
    tick(4);
    EXPECT_FALSE(pa->isShieldTrailer);
}

TEST_F(TrainLevel, TrailersChasePointsSpacedByTrailerDistanceInRecordedPositions) {
    for (int n = 1; n <= 12; ++n) board(person("P" + std::to_string(n)));
    tick(3);
    ASSERT_EQ(pa->TrailerParts.count(), 2);
    // Drive straight along z one unit per physics tick, long enough for a full spacing.
    for (int i = 0; i < 60; ++i) {
        car->transform().setPosition({0, 0, float(i + 1)});
        tick();
    }
    // History newest first: index k is where the car was k ticks ago.
    ASSERT_GE(pa->PositionHistory.count(), 37);
    EXPECT_EQ(pa->PositionHistory[0].z, 60.0f);
    EXPECT_EQ(pa->PositionHistory[18].z, 42.0f);
    // _pathSpawnPoint is the last trailer's target: 2 × 18 recorded points back.
    EXPECT_EQ(pa->_pathSpawnPoint.z, 24.0f);
    // Each trailer faces the point it chases (forward +z while the car drives along +z).
    EXPECT_GT(pa->TrailerParts[0]->transform().forward().z, 0.99f);
    EXPECT_LT(pa->TrailerParts[1]->transform().position().z, pa->TrailerParts[0]->transform().position().z);
}

TEST_F(TrainLevel, FollowStepClosesAFixedFractionOfTheGap) {
    for (int n = 1; n <= 5; ++n) board(person("P" + std::to_string(n)));
    tick();
    ASSERT_EQ(pa->TrailerParts.count(), 1);
    GameObject& t = *pa->TrailerParts[0];
    t.transform().setPosition({10, 0, 0});
    car->transform().setPosition({0, 0, 0});
    // The history is younger than 18 points, so the trailer chases the oldest point (0,0,0).
    tick();
    // 5 per second × 0.02 s = 10 % of the gap.
    EXPECT_NEAR(t.transform().position().x, 9.0f, 1e-4f);
}

TEST_F(TrainLevel, HistoryNeverHoldsMoreThanAThousandPoints) {
    tick(1100);
    EXPECT_EQ(pa->PositionHistory.count(), PlayerActions::kMaxHistory);
}

TEST_F(TrainLevel, MissingTrailerLeavesNoGap) {
    for (int n = 1; n <= 16; ++n) board(person("P" + std::to_string(n)));
    tick(5);
    ASSERT_EQ(pa->TrailerParts.count(), 3);
    for (int i = 0; i < 60; ++i) {
        car->transform().setPosition({0, 0, float(i + 1)});
        tick();
    }
    Ref<GameObject> third = pa->TrailerParts[2];
    Ref<GameObject> middle = pa->TrailerParts[1];
    w.destroy(*middle);
    // Destruction lands at the end of this frame; the next physics tick skips the gap
    // before the frame tick purges it.
    w.frame(0.0f);
    ASSERT_FALSE(middle.exists());
    ASSERT_EQ(pa->TrailerParts.count(), 3);
    car->transform().setPosition({0, 0, 61});
    tick();
    // The third trailer now chases the point 2 × 18 back, one spacing closer than before.
    EXPECT_EQ(pa->_pathSpawnPoint.z, 61.0f - 36.0f);
    EXPECT_EQ(pa->TrailerParts.count(), 2);  // purged on that frame
    EXPECT_TRUE(pa->TrailerParts[1] == third);
}

// A trailer that moves up a place takes that place's block of passengers, a new trailer in
// an old one's place takes its block, and one that loses its unit is still switched between trigger and solid by its own box.
TEST_F(TrainLevel, SlotsAndTriggersFollowWhateverTrailerStandsAtEachPlace) {
    for (int n = 1; n <= 16; ++n) board(person("P" + std::to_string(n)));
    tick(5);
    ASSERT_EQ(pa->TrailerParts.count(), 3);
    auto expectBlocks = [&] {
        for (int i = 0; i < pa->TrailerParts.count(); ++i)
            for (size_t k = 0; k < 4; ++k) {
                const size_t j = 4 + 4 * size_t(i) + k;
                if (j < pa->Passengers.size()) {
                    EXPECT_TRUE(trailer(i).passengers[k] == pa->Passengers[j]) << i << " " << k;
                }
            }
    };
    expectBlocks();
    const Ref<GameObject> third = pa->TrailerParts[2];
    EXPECT_TRUE(trailer(2).passengers[0] == pa->Passengers[12]);

    const Ref<GameObject> middle = pa->TrailerParts[1];
    w.destroy(*middle);
    // Gone at the end of this frame, purged on the next; with its seats gone the train is
    // short of room, so the tick after that hands the third its new block and spawns a
    // trailer into the third's old place, which is slotted on the tick after.
    tick(3);
    ASSERT_EQ(pa->TrailerParts.count(), 3);
    ASSERT_TRUE(pa->TrailerParts[1] == third);
    EXPECT_FALSE(pa->TrailerParts[2] == third || pa->TrailerParts[2] == middle);
    EXPECT_TRUE(trailer(1).passengers[0] == pa->Passengers[8]);
    tick();
    EXPECT_TRUE(trailer(2).passengers[0] == pa->Passengers[12]);
    expectBlocks();

    // The first trailer loses its unit: its box still follows the point, the other unit too.
    GameObject& first = *pa->TrailerParts[0];
    w.destroy(*first.getComponent<TrailerActions>());
    tick();
    ASSERT_EQ(first.getComponent<TrailerActions>(), nullptr);
    pa->isOnPoint = true;
    pa->TrailerTriggerChange();
    EXPECT_FALSE(first.getComponent<BoxCollider>()->isTrigger);
    EXPECT_FALSE(trailer(1).box()->isTrigger);
    pa->isOnPoint = false;
    pa->TrailerTriggerChange();
    EXPECT_TRUE(first.getComponent<BoxCollider>()->isTrigger);
    EXPECT_TRUE(trailer(1).box()->isTrigger);
    pa->AddPassengerToTrailerList();  // skips the bare trailer
    EXPECT_TRUE(trailer(1).passengers[0] == pa->Passengers[8]);
}

TEST(TrainCut, CutAtKAsATable) {
    struct Case {
        int trailers, passengers, k;
        int seatsLeft, passengersLeft, trailersLeft;
    };
    const Case cases[] = {
        {3, 15, 0, 4, 4, 0},   {3, 15, 2, 12, 12, 2},
        {3, 15, 1, 8, 8, 1},   {3, 9, 2, 12, 9, 2},  // passengers shorter than 4k + 4 lose nothing
        {2, 3, 0, 4, 3, 0},                          // the car's own seats and passengers stay
        {3, 15, 3, 16, 15, 3},                       // k past the end removes nothing
    };
    World w;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "k=" << c.k << " T=" << c.trailers << " P=" << c.passengers);
        ObjectList seats, passengers, trailers;
        for (int i = 0; i < 4 + 4 * c.trailers; ++i) seats.add(w.create("s").ref());
        for (int i = 0; i < c.passengers; ++i) passengers.add(w.create("p").ref());
        for (int i = 0; i < c.trailers; ++i) trailers.add(w.create("t").ref());
        Ref<GameObject> firstSeat = seats[0], firstPassenger = passengers[0];
        cutTrain(seats, passengers, trailers, c.k);
        EXPECT_EQ(seats.count(), c.seatsLeft);
        EXPECT_EQ(passengers.count(), c.passengersLeft);
        EXPECT_EQ(trailers.count(), c.trailersLeft);
        EXPECT_TRUE(seats[0] == firstSeat);
        EXPECT_TRUE(passengers[0] == firstPassenger);
    }
}

TEST(TrainLists, RemovingRepeatsKeepsFirstOccurrencesInOrder) {
    World w;
    Ref<GameObject> a = w.create("a").ref(), b = w.create("b").ref(), c = w.create("c").ref();
    ObjectList list{a, b, a, c, b, a};
    std::vector<std::pair<uint64_t, uint32_t>> scratch;
    removeRepeats(list, scratch);
    ASSERT_EQ(list.count(), 3);
    EXPECT_TRUE(list[0] == a);
    EXPECT_TRUE(list[1] == b);
    EXPECT_TRUE(list[2] == c);
    ObjectList unique{c, a, b};
    removeRepeats(unique, scratch);
    EXPECT_EQ(unique.count(), 3);
    EXPECT_TRUE(unique[0] == c);
}

TEST_F(TrainLevel, RepeatedPassengerIsListedOnceAfterThePhysicsTick) {
    GameObject& a = person("A");
    GameObject& b = person("B");
    board(a);
    board(b);
    pa->Passengers.add(a.ref());
    GameObject& c = person("C");
    board(c);
    tick();
    ASSERT_EQ(pa->Passengers.count(), 3);
    EXPECT_TRUE(pa->Passengers[0] == a.ref());
    EXPECT_TRUE(pa->Passengers[2] == c.ref());
}

TEST_F(TrainLevel, TrailersAreSolidWhileTheCarStandsInAPoint) {
    for (int n = 1; n <= 9; ++n) board(person("P" + std::to_string(n)));
    tick(3);
    ASSERT_EQ(pa->TrailerParts.count(), 2);
    auto box = [](const Ref<GameObject>& t) { return t->getComponent<TrailerActions>()->box(); };
    for (auto& t : pa->TrailerParts) EXPECT_TRUE(box(t)->isTrigger);
    GameObject& point = gametest::addBox(w, "Point", "AssemblyPoint", {0, 0, 40}, {4, 4, 4}, true);
    PointSpawnerManual::instance->currentAssemblyPoint = point.ref();
    car->transform().setPosition({0, 0, 40});
    tick();
    ASSERT_TRUE(pa->isOnPoint);
    for (auto& t : pa->TrailerParts) EXPECT_FALSE(box(t)->isTrigger);
    // Driving out: the contact ends and the trailers are triggers again.
    car->transform().setPosition({0, 0, 80});
    tick();
    EXPECT_FALSE(pa->isOnPoint);
    for (auto& t : pa->TrailerParts) EXPECT_TRUE(box(t)->isTrigger);
}

TEST(WheelPlacement, FirstActiveListedModelSetsTheWheelsParent) {
    struct Case {
        int activeModel;
        Vec3 expected;
    };
    const Case cases[] = {{1, {0, 0, 0.105f}}, {2, {0, 0, 0.22f}}, {4, {0, 0.08f, 0.07f}}, {5, {0, 0.08f, 0.35f}},
                          {6, {0, 0, 0.25f}},  {7, {0, 0, 0.07f}}, {0, {0, 0, 0}},         {3, {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activeModel);
        World w;
        w.registerScene("Wheels", [&c](World& w) {
            GameObject& car = w.create("Car");
            auto& pa = car.addComponent<PlayerActions>();
            for (int i = 0; i < 8; ++i) {
                GameObject& m = w.create("M" + std::to_string(i), &car);
                m.setActive(i == c.activeModel);
                pa.CarModels.add(m.ref());
            }
            GameObject& wheels = w.create("Wheels", &car);
            wheels.transform().setLocalPosition({9, 9, 9});
            pa.wheelsParentObject = wheels.ref();
        });
        ASSERT_TRUE(w.loadScene("Wheels"));
        w.frame(0.02f);
        Vec3 at = w.find("Wheels")->transform().localPosition();
        EXPECT_TRUE(approxEqual(at, c.expected)) << at.x << "," << at.y << "," << at.z;
    }
}

#ifdef CONVOY_DEBUG_CHECKS
// With the debug checks built in, every physics tick checks the train invariant after the
// slots are handed out and logs an error on a violation.
TEST_F(TrainLevel, DebugCheckLogsNoViolationWhileBoardingOneToThirteen) {
    log::startCapture();
    for (int n = 1; n <= 13; ++n) {
        board(person("P" + std::to_string(n)));
        tick(2);
    }
    const std::string logged = log::stopCapture();
    EXPECT_EQ(pa->TrailerParts.count(), 3);
    EXPECT_EQ(logged.find("train of"), std::string::npos) << logged;
}

TEST_F(TrainLevel, DebugCheckLogsABrokenTrain) {
    for (int n = 1; n <= 5; ++n) board(person("P" + std::to_string(n)));
    tick(2);
    log::startCapture();
    pa->Seats.add(w.create("StraySeat").ref());  // a marker that belongs to no trailer
    tick();
    const std::string logged = log::stopCapture();
    EXPECT_NE(logged.find("train of Player: Seats holds 9 markers for 1 trailers"), std::string::npos) << logged;
}
#else
TEST(TrainDebugCheck, BuiltOnlyWithDebugChecks) {
    GTEST_SKIP() << "the train invariant check is compiled in the debug and asan presets";
}
#endif
