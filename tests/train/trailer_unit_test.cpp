#include "platform/render/components.h"
#include "train/emoji_pop.h"
#include "train/trailer_paint.h"
#include "train/train_fixture.h"

using namespace convoy;
using namespace game;
using gametest::TrainLevel;

namespace {
// Sits on a trailer after its TrailerActions and notes the trailer's state as that
// component left it at each solid contact.
struct SolidContactProbe : Component {
    struct Seen {
        bool kinematic, trigger, activated, collect;
    };
    std::vector<Seen> seen;
    void onContactBegin(const Contact&) override {
        auto* unit = gameObject().getComponent<TrailerActions>();
        seen.push_back({unit->body()->isKinematic, unit->box()->isTrigger, unit->isPhysicsActivated,
                        unit->anim->isTriggerSet("Collect")});
    }
};

struct TrailerUnit : TrainLevel {
    GameObject* spawnTrailer(Vec3 at) {
        GameObject* tmpl = w.findTemplate("Trailer");
        return &w.spawn(*tmpl, at, Quat::identity());
    }
    static bool collectFired(GameObject& t) { return t.getComponent<Animator>()->isTriggerSet("Collect"); }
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

TEST_F(TrailerUnit, StartsInDefaultPhysicsWithItsOwnAnimator) {
    GameObject* t = spawnTrailer({5, 0, 0});
    auto* unit = t->getComponent<TrailerActions>();
    EXPECT_TRUE(unit->anim.get() == t->getComponent<Animator>());
    EXPECT_TRUE(unit->box()->isTrigger);
    EXPECT_TRUE(unit->body()->isKinematic);
    EXPECT_FALSE(unit->body()->useGravity);
}

TEST_F(TrailerUnit, CarContactPlaysCollectAndAnEmptyTrailerRemovesItself) {
    // One trailer where the player's car stands, one where rival one stands.
    GameObject* empty = spawnTrailer(car->transform().position());
    GameObject* carrying = spawnTrailer(w.find("EnemyOne")->transform().position());
    carrying->getComponent<TrailerActions>()->passengers[0] = person("Rider").ref();
    Ref<GameObject> emptyRef = empty->ref(), carryingRef = carrying->ref();
    tick();  // the physics step reports both overlaps
    EXPECT_TRUE(collectFired(*empty));
    EXPECT_TRUE(collectFired(*carrying));
    tick(24);  // 0.48 s after the contact
    EXPECT_TRUE(emptyRef.exists());
    tick(2);
    EXPECT_FALSE(emptyRef.exists());
    EXPECT_TRUE(carryingRef.exists());
}

TEST_F(TrailerUnit, ContactWithSomethingElseChangesNothing) {
    gametest::addBox(w, "Wall", "MapBoundary", {50, 0, 0}, {2, 2, 2});
    GameObject* t = spawnTrailer({50, 0, 0});
    Ref<GameObject> ref = t->ref();
    tick(40);
    EXPECT_FALSE(collectFired(*t));
    EXPECT_TRUE(ref.exists());  // no car touched it, so it never checks itself
}

TEST_F(TrailerUnit, LooseTrailerTumblesForTwoSecondsOnce) {
    GameObject* t = spawnTrailer({20, 5, 0});
    auto* unit = t->getComponent<TrailerActions>();
    unit->passengers[0] = person("Rider").ref();  // keeps it from removing itself
    tick();
    EXPECT_FALSE(unit->isPhysicsActivated);
    t->setTag("DefaultTrailer");
    tick();
    EXPECT_TRUE(unit->isPhysicsActivated);
    EXPECT_FALSE(unit->box()->isTrigger);
    EXPECT_FALSE(unit->body()->isKinematic);
    EXPECT_TRUE(unit->body()->useGravity);
    const float startY = t->transform().position().y;
    tick(98);  // 1.96 s after activation
    EXPECT_FALSE(unit->body()->isKinematic);
    EXPECT_LT(t->transform().position().y, startY - 1.0f);  // it really fell
    tick(3);
    EXPECT_TRUE(unit->box()->isTrigger);
    EXPECT_TRUE(unit->body()->isKinematic);
    EXPECT_FALSE(unit->body()->useGravity);
    // Not activated again while the flag stays set: it stays where it froze.
    const Vec3 frozen = t->transform().position();
    tick(10);
    EXPECT_TRUE(unit->isPhysicsActivated);
    EXPECT_TRUE(unit->body()->isKinematic);
    EXPECT_TRUE(approxEqual(t->transform().position(), frozen));
}

TEST_F(TrailerUnit, CarPickingUpATumblingTrailerEndsTheBurstAtOnce) {
    // A car with no train of its own here, so nothing picks the trailer up and re-tags it.
    GameObject* rival = w.find("EnemyOne");
    GameObject* t = spawnTrailer({20, 5, 0});
    auto* unit = t->getComponent<TrailerActions>();
    auto& probe = t->addComponent<SolidContactProbe>();
    unit->passengers[0] = person("Rider").ref();
    t->setTag("DefaultTrailer");
    tick();
    ASSERT_FALSE(unit->body()->isKinematic);
    // The car drives onto the falling trailer: a solid contact ends the burst at once.
    rival->transform().setPosition(t->transform().position());
    tick();
    ASSERT_EQ(probe.seen.size(), 1u);
    EXPECT_TRUE(probe.seen[0].kinematic);
    EXPECT_TRUE(probe.seen[0].trigger);
    EXPECT_FALSE(probe.seen[0].activated);
    EXPECT_TRUE(probe.seen[0].collect);
    // Nobody re-tagged it (that is the picking car's job), so the same frame's loose-physics
    // step finds a loose trailer with a clear flag and starts a fresh burst.
    EXPECT_TRUE(unit->isPhysicsActivated);
    EXPECT_FALSE(unit->body()->isKinematic);

    // A solid contact counts only while the trailer is loose.
    t->getComponent<Animator>()->resetTrigger("Collect");
    rival->transform().setPosition({0, 0, 0});
    tick();
    t->setTag("PlayerTrailer");
    rival->transform().setPosition(t->transform().position());
    tick();
    ASSERT_EQ(probe.seen.size(), 2u);
    EXPECT_FALSE(probe.seen[1].collect);
    EXPECT_FALSE(probe.seen[1].kinematic);
}

TEST_F(TrailerUnit, BodyModelsFollowTheSelectionAndIsMovingFollowsTheTag) {
    GameObject& tmpl = *w.findTemplate("Trailer");
    auto* tu = tmpl.getComponent<TrailerActions>();
    GameObject& models = w.create("Models", &tmpl);
    tu->trailerModelsAnim = &models.addComponent<Animator>();
    for (int i = 0; i < 3; ++i) tu->TrailerModels.add(w.create("Body" + std::to_string(i), &models).ref());
    // The game manager's selection has no entries here (no model list), so pretend car 1 is chosen.
    GameManager::instance->_selectedCars.clear();
    for (int v : {0, 1, 0}) GameManager::instance->_selectedCars.add(v);
    GameObject* t = spawnTrailer({30, 0, 0});
    auto* unit = t->getComponent<TrailerActions>();
    ASSERT_TRUE(unit->trailerModelsAnim.get() == t->transform().find("Models")->gameObject().getComponent<Animator>());
    EXPECT_FALSE(unit->TrailerModels[0]->activeSelf());
    EXPECT_TRUE(unit->TrailerModels[1]->activeSelf());
    EXPECT_FALSE(unit->TrailerModels[2]->activeSelf());
    t->setTag("WilliamTrailer");
    unit->passengers[0] = person("Rider").ref();
    tick();
    EXPECT_TRUE(unit->trailerModelsAnim->getBool("isMoving"));
    t->setTag("DefaultTrailer");
    tick();
    EXPECT_FALSE(unit->trailerModelsAnim->getBool("isMoving"));
}

TEST_F(TrailerUnit, EveryBodyTakesTheOwnersColourWheneverTheTagChanges) {
    GameObject* t = spawnTrailer({40, 0, 0});
    // Two body models, one shown: the hidden one is painted too, so whichever is shown agrees.
    auto& shown = w.create("Body0", t).addComponent<MeshRenderer>();
    GameObject& hiddenBody = w.create("Body1", t);
    auto& hidden = hiddenBody.addComponent<MeshRenderer>();
    hiddenBody.setActive(false);
    auto& paint = t->addComponent<TrailerPaint>();
    paint.bodies = {Ref<MeshRenderer>(&shown), Ref<MeshRenderer>(&hidden)};
    paint.ownerTags = {"PlayerTrailer", "WilliamTrailer"};
    paint.ownerColors = {Color{1, 0, 0, 1}, Color{0, 0, 1, 1}};
    paint.looseColor = Color{1, 1, 1, 1};
    struct Case {
        const char* tag;
        Color color;
    };
    for (const Case c : {Case{"WilliamTrailer", {0, 0, 1, 1}}, Case{"DefaultTrailer", {1, 1, 1, 1}},
                         Case{"PlayerTrailer", {1, 0, 0, 1}}, Case{"AshleyTrailer", {1, 1, 1, 1}}}) {
        SCOPED_TRACE(c.tag);
        t->setTag(c.tag);
        tick();
        for (const MeshRenderer* body : {&shown, &hidden}) {
            EXPECT_EQ(body->color.r, c.color.r);
            EXPECT_EQ(body->color.g, c.color.g);
            EXPECT_EQ(body->color.b, c.color.b);
        }
    }
}

TEST_F(TrailerUnit, PaintSkipsAMissingBodyAndPaintsTheRest) {
    GameObject* t = spawnTrailer({40, 0, 0});
    GameObject& gone = w.create("Body0", t);
    gone.addComponent<MeshRenderer>();
    auto& kept = w.create("Body1", t).addComponent<MeshRenderer>();
    auto& paint = t->addComponent<TrailerPaint>();
    paint.bodies = {Ref<MeshRenderer>(gone.getComponent<MeshRenderer>()), Ref<MeshRenderer>(&kept)};
    paint.ownerTags = {"WilliamTrailer"};
    paint.ownerColors = {Color{0, 0, 1, 1}};
    w.destroy(gone);
    tick();
    t->setTag("WilliamTrailer");
    tick();
    EXPECT_EQ(kept.color.b, 1.0f);
    EXPECT_EQ(kept.color.r, 0.0f);
}

TEST_F(TrailerUnit, EmojiRisesFromItsSpawnerAndIsGoneAfterItsLife) {
    GameObject& tmpl = w.createTemplate("Emoji");
    auto& pop = tmpl.addComponent<EmojiPop>();
    pop.riseSpeed = 2.0f;
    pop.lifeSeconds = 0.5f;
    GameObject& spawner = w.create("Spawner", car);
    GameObject& e = w.spawn(tmpl, spawner.transform());
    Ref<GameObject> ref = e.ref();
    EXPECT_TRUE(e.transform().parent() == &spawner.transform());
    tick(10);
    EXPECT_NEAR(e.transform().localPosition().y, 2.0f * 0.2f, 0.05f);
    tick(13);  // 0.46 s
    EXPECT_TRUE(ref.exists());
    tick(5);  // its life counts from its start, on the first frame after the spawn
    EXPECT_FALSE(ref.exists());
}
