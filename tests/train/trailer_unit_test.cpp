#include "train/train_fixture.h"

using namespace convoy;
using namespace game;
using gametest::TrainLevel;

namespace {
struct TrailerUnit : TrainLevel {
    GameObject* spawnTrailer(Vec3 at) {
        GameObject* tmpl = w.findTemplate("Trailer");
        return &w.spawn(*tmpl, at, Quat::identity());
    }
};
}  // namespace

TEST_F(TrailerUnit, SeatsItsSlotsOnItsMarkersWhateverItsTag) {
    GameObject* t = spawnTrailer({5, 0, 0});
    t->setTag("DefaultTrailer");
    auto* unit = t->getComponent<TrailerActions>();
    GameObject& a = person("A");
    GameObject& b = person("B");
    unit->passengers[0] = a.ref();
    unit->passengers[2] = b.ref();
    tick();
    EXPECT_TRUE(approxEqual(a.transform().position(), unit->seats[0]->transform().position()));
    EXPECT_TRUE(approxEqual(b.transform().position(), unit->seats[2]->transform().position()));
}

TEST_F(TrailerUnit, CarContactPlaysCollectAndAnEmptyTrailerRemovesItself) {
    GameObject* empty = spawnTrailer({0, 0, 0});
    GameObject* carrying = spawnTrailer({3, 0, 0});
    carrying->getComponent<TrailerActions>()->passengers[0] = person("Rider").ref();
    Ref<GameObject> emptyRef = empty->ref(), carryingRef = carrying->ref();
    for (GameObject* t : {empty, carrying}) t->getComponent<TrailerActions>()->onTriggerBegin(gametest::contactWith(*car));
    EXPECT_EQ(links.triggerCount(*empty, "Collect"), 1);
    tick(24);  // 0.48 s
    EXPECT_TRUE(emptyRef.exists());
    tick(2);
    EXPECT_FALSE(emptyRef.exists());
    EXPECT_TRUE(carryingRef.exists());
}

TEST_F(TrailerUnit, ContactWithSomethingElseChangesNothing) {
    GameObject* t = spawnTrailer({0, 0, 0});
    GameObject& wall = w.create("Wall");
    wall.setTag("MapBoundary");
    t->getComponent<TrailerActions>()->onTriggerBegin(gametest::contactWith(wall));
    tick(40);
    EXPECT_EQ(links.triggerCount(*t, "Collect"), 0);
    EXPECT_TRUE(t->ref().exists());
}

TEST_F(TrailerUnit, LooseTrailerTumblesForTwoSecondsOnce) {
    GameObject* t = spawnTrailer({0, 0, 0});
    auto* unit = t->getComponent<TrailerActions>();
    unit->passengers[0] = person("Rider").ref();  // keeps it from removing itself
    tick();
    EXPECT_TRUE(links.hasAnimBool(*t, "isMoving") == false);  // no body-model animator set
    t->setTag("DefaultTrailer");
    tick();
    EXPECT_TRUE(unit->isPhysicsActivated);
    EXPECT_FALSE(links.boxTrigger[t->ref()]);
    EXPECT_FALSE(links.kinematic[t->ref()]);
    EXPECT_TRUE(links.gravity[t->ref()]);
    tick(98);  // 1.96 s after activation
    EXPECT_FALSE(links.kinematic[t->ref()]);
    tick(3);
    EXPECT_TRUE(links.boxTrigger[t->ref()]);
    EXPECT_TRUE(links.kinematic[t->ref()]);
    EXPECT_FALSE(links.gravity[t->ref()]);
    // Not activated again while the flag stays set.
    links.kinematic.clear();
    tick(10);
    EXPECT_TRUE(links.kinematic.empty());
}

TEST_F(TrailerUnit, CarPickingUpATumblingTrailerEndsTheBurstAtOnce) {
    GameObject* t = spawnTrailer({0, 0, 0});
    auto* unit = t->getComponent<TrailerActions>();
    unit->passengers[0] = person("Rider").ref();
    t->setTag("DefaultTrailer");
    tick();
    ASSERT_FALSE(links.kinematic[t->ref()]);
    unit->onContactBegin(gametest::contactWith(*car));
    EXPECT_TRUE(links.kinematic[t->ref()]);
    EXPECT_FALSE(unit->isPhysicsActivated);
    // A solid contact counts only while the trailer is loose.
    t->setTag("PlayerTrailer");
    unit->onContactBegin(gametest::contactWith(*car));
    EXPECT_EQ(links.triggerCount(*t, "Collect"), 1);
}

TEST_F(TrailerUnit, BodyModelsFollowTheSelectionAndIsMovingFollowsTheTag) {
    GameObject& tmpl = *w.findTemplate("Trailer");
    auto* tu = tmpl.getComponent<TrailerActions>();
    GameObject& models = w.create("Models", &tmpl);
    tu->trailerModelsAnim = models.ref();
    for (int i = 0; i < 3; ++i) tu->TrailerModels.add(w.create("Body" + std::to_string(i), &models).ref());
    // The game manager's selection has no entries here (no model list), so pretend car 1 is chosen.
    GameManager::instance->_selectedCars.clear();
    for (int v : {0, 1, 0}) GameManager::instance->_selectedCars.add(v);
    GameObject* t = spawnTrailer({0, 0, 0});
    auto* unit = t->getComponent<TrailerActions>();
    EXPECT_FALSE(unit->TrailerModels[0]->activeSelf());
    EXPECT_TRUE(unit->TrailerModels[1]->activeSelf());
    EXPECT_FALSE(unit->TrailerModels[2]->activeSelf());
    t->setTag("WilliamTrailer");
    unit->passengers[0] = person("Rider").ref();
    tick();
    EXPECT_TRUE(links.animBool(*unit->trailerModelsAnim, "isMoving"));
    t->setTag("DefaultTrailer");
    tick();
    EXPECT_FALSE(links.animBool(*unit->trailerModelsAnim, "isMoving"));
}
