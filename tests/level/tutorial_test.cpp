// The tutorial's three stops on a small code-built tutorial level: a camera at the origin
// looking along +z, passenger groups (a mesh and a TutorialTrigger) parked far to the side
// until a test moves them into view, one assembly point and the last one, the match screen
// with its joystick, and the tutorial with its panels and camera animator.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "driving/player_controller.h"
#include "driving/steering_text.h"
#include "game/fixtures.h"
#include "game/store_keys.h"
#include "level/assembly_point.h"
#include "level/point_spawner_manual.h"
#include "level/tutorial.h"
#include "level/tutorial_arrow3d.h"
#include "level/tutorial_pages.h"
#include "level/tutorial_trigger.h"
#include "level/ui_manager.h"
#include "platform/anim/anim.h"
#include "platform/app/hooks.h"
#include "platform/core/input.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "support/case_name.h"

using namespace convoy;
using namespace game;

namespace {

constexpr Vec3 kOutOfView{1000, 0, -1000};

struct TutorialLevel : ::testing::Test {
    gametest::FreshStore store;
    gametest::ShippedSounds sounds;
    World w;
    GameManager* gm = nullptr;
    UIManager* ui = nullptr;
    PointSpawnerManual* seq = nullptr;
    Tutorial* tut = nullptr;
    Animator* camAnim = nullptr;
    GameObject* panel = nullptr;
    GameObject* indicator = nullptr;
    GameObject* stick = nullptr;

    void SetUp() override { Input::instance().reset(); }

    // `more` adds to the scene after the fixture's objects, given the player's car and the
    // tutorial panel.
    using More = std::function<void(World&, GameObject& player, GameObject& panel)>;
    void build(std::string scene = "Tutorial Level", More more = {}) {
        w.registerScene(scene, [more](World& w) {
            GameObject& player = gametest::addCars(w);
            w.create("GameManager").addComponent<GameManager>();
            auto& ui = w.create("UI").addComponent<UIManager>();
            ui.joystick = w.create("Joystick").ref();

            auto& seq = w.create("Points").addComponent<PointSpawnerManual>();
            GameObject& p = gametest::addBox(w, "Point0", "AssemblyPoint", {-100, 0, 0}, {4, 4, 4}, true);
            p.addComponent<AssemblyPoint>();
            p.setActive(false);
            seq.points.add(p.ref());
            GameObject& last = gametest::addBox(w, "LastAssemblyPoint", "AssemblyPoint", {0, 0, -100}, {4, 4, 4}, true);
            last.addComponent<AssemblyPoint>();
            last.setActive(false);
            seq.lastPoint = last.ref();

            GameObject& cam = w.create("Main Camera");
            cam.addComponent<Camera>().farClip = 100;
            auto& camAnim = cam.addComponent<Animator>();
            camAnim.unscaledTime = true;

            for (const char* group : {"ShowGroupA", "ShowGroupB", "ShowGroupC"}) {
                GameObject& g = w.create(group);
                g.transform().setPosition(kOutOfView);
                g.addComponent<MeshRenderer>();
                g.addComponent<TutorialTrigger>();
            }

            auto& tut = w.create("Tutorial").addComponent<Tutorial>();
            GameObject& canvas = w.create("Canvas");
            tut.tutorialPanel = w.create("TutorialPanel", &canvas).ref();
            GameObject& indicator = w.create("IndicatorPanel", &canvas);
            indicator.setActive(false);
            tut.indicatorPanel = indicator.ref();
            tut.tutorialCamAnim = &camAnim;
            tut.mainCamera = cam.ref();
            if (more) more(w, player, *tut.tutorialPanel.get());
        });
        ASSERT_TRUE(w.loadScene(scene));
        gm = GameManager::instance.get();
        ui = UIManager::instance.get();
        seq = PointSpawnerManual::instance.get();
        tut = Tutorial::instance.get();
        ASSERT_TRUE(gm && ui && seq && tut);
        camAnim = tut->tutorialCamAnim.get();
        panel = tut->tutorialPanel.get();
        indicator = tut->indicatorPanel.get();
        stick = ui->joystick.get();
    }

    void frames(int n, float dt = 0.02f) {
        for (int i = 0; i < n; ++i) w.frame(dt);
    }
    // A tap on the panel's button: the step hook, then the button's own binding hides the panel.
    void tap() {
        Binding{"Tutorial", "StartTutorialSteps", {}}.invoke();
        panel->setActive(false);
    }
    // The panel's pages, in step order, under a TutorialPages on the panel.
    std::vector<GameObject*> addPages(int count) {
        auto& pages = panel->addComponent<TutorialPages>();
        std::vector<GameObject*> made;
        for (int i = 0; i < count; ++i) {
            made.push_back(&w.create("Page" + std::to_string(i), panel));
            pages.pages.add(made.back()->ref());
        }
        return made;
    }
    void bringIntoView(const char* group) { w.find(group)->transform().setPosition({0, 0, 10}); }
    // Plays until the sequencer opens its first point (the step-3 stop), at most `seconds`.
    void playUntilFirstPoint(float seconds = 5.0f) {
        for (float t = 0; t < seconds && !tut->isAssemblyShow; t += 0.02f) w.frame(0.02f);
    }
};

}  // namespace

TEST_F(TutorialLevel, FreshStoreStartsFrozenBehindThePanelAndTheFirstTapDrives) {
    build();
    frames(3);
    EXPECT_EQ(tut->_tutorialComplateIndex, 0);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(w.timeScale(), 0.0f);
    const float clock = w.time();
    frames(30);
    EXPECT_EQ(w.time(), clock);  // nothing moves behind the first panel

    tap();
    EXPECT_TRUE(tut->isCharacterMoved);
    EXPECT_FALSE(tut->isPassengerShow);
    EXPECT_EQ(w.timeScale(), 1.0f);
    frames(10);
    EXPECT_GT(w.time(), clock);
    EXPECT_FALSE(panel->activeSelf());  // nothing shows it again without a new stop
}

TEST_F(TutorialLevel, StoredValueDecidesThePanelAndTheFreeze) {
    struct Case {
        int32_t stored;
        bool panelShown;
        bool frozen;
    };
    // Only 1 hides the panel; only 0 (or no key) freezes the start.
    const Case cases[] = {{1, false, false}, {0, true, true}, {5, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        gametest::FreshStore fresh;
        Store::current().setInt(keys::Tutorial, c.stored);
        w.setTimeScale(1.0f);
        build();
        frames(2);
        EXPECT_EQ(panel->activeSelf(), c.panelShown);
        EXPECT_EQ(w.timeScale(), c.frozen ? 0.0f : 1.0f);
    }
}

TEST_F(TutorialLevel, EachGroupStopsPlayOnceUntilThePassengerStepIsDone) {
    build();
    frames(2);
    tap();  // step 1
    frames(5);
    ASSERT_EQ(w.timeScale(), 1.0f);

    bringIntoView("ShowGroupA");
    w.frame(0.02f);  // seen at the end of this frame: stop, camera move, joystick hidden
    EXPECT_EQ(w.timeScale(), 0.0f);
    EXPECT_TRUE(camAnim->isTriggerSet("ShowGroupA"));
    EXPECT_FALSE(stick->activeSelf());
    EXPECT_TRUE(tut->isTutorialPanelActive);
    EXPECT_FALSE(panel->activeSelf());
    w.frame(0.02f);  // the tutorial shows its panel and the joystick again
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_TRUE(stick->activeSelf());
    EXPECT_FALSE(tut->isTutorialPanelActive);

    // A second group seen before the tap stops play once more (the clock is already frozen).
    panel->setActive(false);
    bringIntoView("ShowGroupB");
    w.frame(0.02f);
    EXPECT_TRUE(camAnim->isTriggerSet("ShowGroupB"));
    EXPECT_TRUE(w.find("ShowGroupB")->getComponent<TutorialTrigger>()->isGroupWatched);
    w.frame(0.02f);
    EXPECT_TRUE(panel->activeSelf());

    tap();  // step 2
    EXPECT_TRUE(tut->isPassengerShow);
    EXPECT_EQ(w.timeScale(), 1.0f);

    // After step 2 no group stops play.
    bringIntoView("ShowGroupC");
    frames(3);
    EXPECT_EQ(w.timeScale(), 1.0f);
    EXPECT_FALSE(camAnim->isTriggerSet("ShowGroupC"));
    EXPECT_FALSE(w.find("ShowGroupC")->getComponent<TutorialTrigger>()->isGroupWatched);
    EXPECT_FALSE(panel->activeSelf());
}

TEST_F(TutorialLevel, PointsWaitForThePassengerStepThenTheFirstOpeningStopsPlay) {
    build();
    frames(2);
    tap();
    ui->IsPlayingTrue();
    frames(150);  // 3 s of play: the sequencer's first delay (1 s) would long have passed
    EXPECT_EQ(seq->timer, 0.0f);
    EXPECT_EQ(seq->_currentPointCount, 0);
    EXPECT_FALSE(tut->isAssemblyShow);

    bringIntoView("ShowGroupA");
    frames(2);
    panel->setActive(false);
    tap();  // step 2: the gate opens
    playUntilFirstPoint();
    ASSERT_TRUE(tut->isAssemblyShow);
    EXPECT_TRUE(seq->lastPointActive);
    EXPECT_TRUE(tut->isLastPointActive);
    EXPECT_EQ(seq->_currentPointCount, 1);
    EXPECT_EQ(w.timeScale(), 0.0f);
    EXPECT_TRUE(camAnim->isTriggerSet("ShowAssembly"));
    // The stop and the panel come on the same frame: the joystick is shown again at once.
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_TRUE(stick->activeSelf());

    // Step 3 happens once: the flag staying set does not stop play again.
    tap();
    EXPECT_TRUE(indicator->activeSelf());
    EXPECT_EQ(w.timeScale(), 1.0f);
    EXPECT_TRUE(tut->isTutorialCompated);
    frames(20);
    EXPECT_EQ(w.timeScale(), 1.0f);
    EXPECT_FALSE(panel->activeSelf());
}

TEST_F(TutorialLevel, DoneIsStoredOnlyOnceTheLevelHasEndedWithEveryStep) {
    build();
    frames(2);
    tap();
    ui->IsPlayingTrue();
    bringIntoView("ShowGroupA");
    frames(2);
    tap();
    playUntilFirstPoint();
    ASSERT_TRUE(tut->isAssemblyShow);
    tap();
    frames(50);
    EXPECT_FALSE(Store::current().has(keys::Tutorial));  // completed, but the level goes on

    gm->setIsEndOfLevel(true);
    w.frame(0.02f);
    EXPECT_EQ(Store::current().getInt(keys::Tutorial), 1);
    // It holds for as long as the end lasts, even through an erase of the store.
    Store::current().eraseAll();
    w.frame(0.02f);
    EXPECT_EQ(Store::current().getInt(keys::Tutorial), 1);
}

TEST_F(TutorialLevel, LevelThatNeverEndsOrEndsEarlyLeavesTheTutorialUndone) {
    build();
    frames(2);
    tap();
    ui->IsPlayingTrue();
    bringIntoView("ShowGroupA");
    frames(2);
    tap();
    playUntilFirstPoint();
    // The player quits at the third panel: nothing is stored, the menu sends them here again.
    frames(100);
    EXPECT_FALSE(Store::current().has(keys::Tutorial));
    // An end without the last tap does not count either.
    gm->setIsEndOfLevel(true);
    frames(5);
    EXPECT_FALSE(Store::current().has(keys::Tutorial));
}

TEST_F(TutorialLevel, ThirdTapWithoutTheAssemblyStopOnlyMarksCompletion) {
    build();
    frames(2);
    tap();
    tut->isPassengerShow = true;  // step 2 done, no point opened yet
    w.setTimeScale(0.25f);
    tap();
    EXPECT_TRUE(tut->isTutorialCompated);
    EXPECT_FALSE(indicator->activeSelf());
    EXPECT_EQ(w.timeScale(), 0.25f);  // untouched
}

TEST_F(TutorialLevel, HooksEachDoTheirOwnStep) {
    build();
    frames(2);
    struct Case {
        const char* hook;
        bool moved, passengers, indicatorShown;
    };
    const Case cases[] = {
        {"CharacterMoveTut", true, false, false},
        {"PassengerShowTut", false, true, false},
        {"AssemblyShowTut", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hook);
        tut->isCharacterMoved = tut->isPassengerShow = false;
        indicator->setActive(false);
        w.setTimeScale(0.0f);
        ASSERT_TRUE((Binding{"Tutorial", c.hook, {}}.invoke()));
        EXPECT_EQ(tut->isCharacterMoved, c.moved);
        EXPECT_EQ(tut->isPassengerShow, c.passengers);
        EXPECT_EQ(indicator->activeSelf(), c.indicatorShown);
        EXPECT_EQ(w.timeScale(), 1.0f);
    }
    panel->setActive(false);
    stick->setActive(false);
    tut->isTutorialPanelActive = true;
    ASSERT_TRUE((Binding{"Tutorial", "TutorialPanelActivate", {}}.invoke()));
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_TRUE(stick->activeSelf());
    EXPECT_FALSE(tut->isTutorialPanelActive);
}

TEST_F(TutorialLevel, ArrowGoesOnTheFrameAfterItsPassengerBoards) {
    build();
    struct Case {
        const char* tag;  // the person's tag after the frame
        bool arrowStays;
    };
    // Any car's boarding tags the person "AvailablePerson", the player's or a rival's alike.
    const Case cases[] = {{"Person", true}, {"AvailablePerson", false}, {"TransportedPerson", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        GameObject& person = w.create("Person");
        person.setTag("Person");
        GameObject& arrow = w.create("Arrow", &person);
        arrow.addComponent<TutorialArrow3D>();
        Ref<GameObject> arrowRef = arrow.ref();
        w.frame(0.02f);
        ASSERT_TRUE(arrowRef.exists());
        person.setTag(c.tag);
        w.frame(0.02f);
        EXPECT_EQ(arrowRef.exists(), c.arrowStays);
        EXPECT_TRUE(person.ref().exists());  // only the arrow goes
    }
}

TEST_F(TutorialLevel, OutsideTheTutorialLevelThePointsDoNotWait) {
    Store::current().setInt(keys::Tutorial, 1);  // no frozen start to get past
    build("Level 1");
    frames(2);
    ui->IsPlayingTrue();
    frames(75);  // 1.5 s: the first point opens after 1 s though no passenger step was done
    EXPECT_EQ(seq->_currentPointCount, 1);
    EXPECT_FALSE(seq->lastPointActive);
}

TEST_F(TutorialLevel, PanelShowsThePageOfTheCurrentStepAndItsButtonClosesIt) {
    build();
    const std::vector<GameObject*> page = addPages(3);
    auto shown = [&] {
        std::array<bool, 3> s{};
        for (int i = 0; i < 3; ++i) s[size_t(i)] = page[i]->activeSelf();
        return s;
    };
    struct Case {
        bool moved, passengers;
        std::array<bool, 3> pages;
    };
    const Case cases[] = {{false, false, {true, false, false}},
                          {true, false, {false, true, false}},
                          {true, true, {false, false, true}}};
    for (const Case& c : cases) {
        tut->isCharacterMoved = c.moved;
        tut->isPassengerShow = c.passengers;
        w.frame(0.02f);  // frozen or not, the panel's frame tick runs
        EXPECT_EQ(shown(), c.pages) << c.moved << c.passengers;
    }
    ASSERT_TRUE((Binding{"TutorialPages", "ClosePanel", {}}.invoke()));
    EXPECT_FALSE(panel->activeSelf());
    // Shown again later, it opens on the page of that moment.
    tut->isPassengerShow = false;
    panel->setActive(true);
    EXPECT_EQ(shown(), (std::array<bool, 3>{false, true, false}));
}

TEST_F(TutorialLevel, TheLastStopTurnsToItsNextPageAndClosingStartsTheNextStopOnItsFirst) {
    build();
    const std::vector<GameObject*> page = addPages(4);
    TutorialPages& pages = *panel->getComponent<TutorialPages>();
    auto shownPage = [&] {
        int shown = -1, count = 0;
        for (int i = 0; i < 4; ++i)
            if (page[i]->activeSelf()) shown = i, ++count;
        return count == 1 ? shown : -1;
    };
    tut->isCharacterMoved = tut->isPassengerShow = true;
    w.frame(0.02f);
    EXPECT_EQ(shownPage(), 2);
    ASSERT_TRUE((Binding{"TutorialPages", "TurnPage", {}}.invoke()));
    EXPECT_EQ(shownPage(), 3);
    w.frame(0.02f);  // the frame tick keeps the turned page
    EXPECT_EQ(shownPage(), 3);
    pages.TurnPage();  // no page after the last: it stays
    EXPECT_EQ(shownPage(), 3);

    pages.ClosePanel();
    EXPECT_FALSE(panel->activeSelf());
    tut->isPassengerShow = false;  // shown again at an earlier stop: its own page, none turned
    panel->setActive(true);
    EXPECT_EQ(shownPage(), 1);
}

TEST_F(TutorialLevel, PointersGoOnceTheResultsShowAndNotBefore) {
    build();
    GameObject* results = &w.create("EndScreen", panel->transform().parentObject());
    results->setActive(false);
    ui->endLevel = results->ref();
    indicator->setActive(true);  // the last stop's tap showed them
    frames(3);
    EXPECT_FALSE(results->activeSelf());
    EXPECT_TRUE(indicator->activeSelf()) << "no results yet";

    gm->setIsEndOfLevel(true);  // the match screen shows the results on its frame tick
    frames(1);
    EXPECT_TRUE(results->activeSelf());
    EXPECT_FALSE(indicator->activeSelf());
    frames(3);
    EXPECT_FALSE(indicator->activeSelf());
}

// The steering words follow the scheme the player's car takes for the level: the level's
// data (joystick or keys) and a run given --keys, which turns any level to the keys.
struct SteeringCase {
    const char* name;
    bool dataMobile;
    bool keysRun;
    const char* shown;
};

class SteeringWords : public TutorialLevel, public ::testing::WithParamInterface<SteeringCase> {
protected:
    void TearDown() override { app::detail::setRunInfo({}); }
};

TEST_P(SteeringWords, PagesSayHowThePlayerSteersInThisLevel) {
    const SteeringCase& c = GetParam();
    app::RunInfo info;
    info.keyboardSteering = c.keysRun;
    app::detail::setRunInfo(info);
    const bool mobile = c.dataMobile;
    Text* texts[2] = {};  // the page shown at the start, and one shown later
    build("Tutorial Level", [mobile, &texts](World& w, GameObject& player, GameObject& panel) {
        player.addComponent<PlayerController>().isMobileController = mobile;
        for (int k = 0; k < 2; ++k) {
            GameObject& body = w.create("Body" + std::to_string(k), &panel);
            texts[k] = &body.addComponent<Text>();
            texts[k]->text = "left as it was";
            auto& words = body.addComponent<SteeringText>();
            words.touchText = "drag";
            words.keysText = "hold A or D";
            body.setActive(k == 0);
        }
    });
    frames(1);
    EXPECT_EQ(SteeringText::PlayerSteersWithKeys(), std::string(c.shown) == "hold A or D") << c.name;
    EXPECT_EQ(texts[0]->text, c.shown) << c.name;
    EXPECT_EQ(texts[1]->text, "left as it was") << "written when first shown";
    texts[1]->gameObject().setActive(true);
    frames(1);
    EXPECT_EQ(texts[1]->text, c.shown) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, SteeringWords,
                         ::testing::Values(SteeringCase{"joystick", true, false, "drag"},
                                           SteeringCase{"keys in the data", false, false, "hold A or D"},
                                           SteeringCase{"keys run", true, true, "hold A or D"},
                                           SteeringCase{"keys run, keys data", false, true, "hold A or D"}),
                         [](const auto& info) { return testsupport::caseName(info.param.name); });
