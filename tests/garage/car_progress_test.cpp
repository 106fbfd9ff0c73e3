// The unlock bar on its panel: each showing is a fresh scene whose inactive panel is then
// shown, as the level's end screen does it, over one real in-memory store.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "game/fixtures.h"
#include "game/store_keys.h"
#include "garage/car_progress.h"
#include "platform/audio/audio.h"
#include "platform/ui/ui.h"

using namespace convoy;
using namespace game;

namespace {

// One entry for each car in the lists that the scene fills. With nine cars the indexes run from 0
// to 8, the same range that the step table further down covers.
constexpr int kCars = 9;
constexpr float kFrame = 1.0f / 60.0f;

struct Panel : ::testing::Test {
    gametest::FreshStore store;
    gametest::ShippedSounds sounds;
    std::unique_ptr<World> w;
    GameObject* panel = nullptr;

    // A new scene with the panel hidden; the shown panel is created on show().
    void build() {
        w.reset();  // one world at a time
        w = std::make_unique<World>();
        w->registerScene("Level 1", [](World& w) {
            GameObject& p = w.create("CarProgressPanel");
            p.setActive(false);
            auto& cp = p.addComponent<CarProgress>();
            auto& closed = w.create("Closed", &p).addComponent<Image>();
            closed.sprite = "scene-closed";
            auto& open = w.create("Open", &p).addComponent<Image>();
            open.sprite = "scene-open";
            open.fillMethod = FillMethod::Horizontal;
            open.fillAmount = 0.0f;
            cp.availableOpenCarImage = &open;
            cp.availableClosedCarImage = &closed;
            cp.progressText = &w.create("Percent", &p).addComponent<Text>();
            cp.unlockText = &w.create("UnlockLine", &p).addComponent<Text>();
            GameObject& next = w.create("Continue", &p);
            next.setActive(false);
            cp.continueButton = next.ref();
            GameObject& fx = w.create("OpenFx", &p);
            fx.setActive(false);
            cp.carOpenFx = fx.ref();
            auto& sound = w.create("FillSound", &p).addComponent<AudioSource>();
            sound.clip = "click";
            cp.fillSound = &sound;
            for (int i = 0; i < kCars; ++i) {
                cp.OpenCarImages.add("open" + std::to_string(i));
                cp.ClosedCarImages.add("closed" + std::to_string(i));
                cp.CarLocks.add(0);
            }
            for (const char* name : {"COMPACT", "PICKUP", "VAN", "SPORT", "TAXI", "JEEP", "POLICE", "BUS"})
                cp.CarNames.add(name);
        });
        ASSERT_TRUE(w->loadScene("Level 1"));
        for (GameObject* r : w->sceneRoots())
            if (r->name() == "CarProgressPanel") panel = r;
        ASSERT_NE(panel, nullptr);
        w->frame(kFrame);
    }
    CarProgress& cp() const { return *panel->getComponent<CarProgress>(); }
    Image& open() const { return *panel->transform().find("Open")->gameObject().getComponent<Image>(); }
    std::string percent() const { return panel->transform().find("Percent")->gameObject().getComponent<Text>()->text; }
    std::string unlockLine() const {
        return panel->transform().find("UnlockLine")->gameObject().getComponent<Text>()->text;
    }
    bool shown(const char* child) const { return panel->transform().find(child)->gameObject().activeSelf(); }
    void frames(float seconds) {
        for (int i = 0, n = static_cast<int>(std::lround(seconds / kFrame)); i < n; ++i) w->frame(kFrame);
    }
    // One whole showing: a new scene, the panel shown and left open for `seconds`.
    void showing(float seconds = 2.5f) {
        build();
        panel->setActive(true);
        frames(seconds);
    }
    int stored(std::string_view key) const { return store.store->getInt(key, -1); }
};

}  // namespace

// Car 0 is opened as the panel appears, so the bar belongs to car 1 with its two steps. The first
// showing ends at 1/2, or 50 percent. The second starts there, reaches 2/2, stores the lock as
// open and puts the count back to 0 for car 2.
TEST_F(Panel, EmptyStoreFillsCarOneInTwoShowings) {
    build();
    panel->setActive(true);
    EXPECT_EQ(stored("CarLocks0"), 1);
    EXPECT_EQ(cp().availableFill, 2);
    EXPECT_EQ(open().sprite, "open1");
    EXPECT_EQ(percent(), "% ");
    EXPECT_EQ(open().fillAmount, 0.0f);
    frames(2.5f);
    EXPECT_EQ(percent(), "% 50");
    EXPECT_FLOAT_EQ(open().fillAmount, 0.5f);
    EXPECT_EQ(stored("FillCount"), 1);
    // The key is still absent at half way; the lock is written when the bar is full, not at each
    // step.
    EXPECT_EQ(stored("CarLocks1"), -1);
    EXPECT_FALSE(shown("OpenFx"));

    build();
    panel->setActive(true);
    EXPECT_EQ(percent(), "% 50");  // the stored step drawn at once
    EXPECT_FLOAT_EQ(open().fillAmount, 0.5f);
    frames(2.5f);
    EXPECT_EQ(percent(), "% 100");
    EXPECT_EQ(open().fillAmount, 1.0f);
    EXPECT_EQ(stored("CarLocks1"), 1);
    EXPECT_EQ(stored("FillCount"), 0);
    EXPECT_TRUE(shown("OpenFx"));

    // The next showing fills car 2 from empty.
    build();
    panel->setActive(true);
    EXPECT_EQ(open().sprite, "open2");
    EXPECT_EQ(panel->transform().find("Closed")->gameObject().getComponent<Image>()->sprite, "closed2");
    EXPECT_EQ(cp().availableFill, 3);
    EXPECT_EQ(percent(), "% ");
}

TEST_F(Panel, EachShowingOfAThreeStepCarReadsItsPercent) {
    // With car 1 already open, the bar moves on to car 2, which takes three steps: 100/3 is 33.3
    // and reads 33, 200/3 is 66.7 and reads 67, and the third step reads 100.
    store.store->setInt("CarLocks1", 1);
    for (const char* expected : {"% 33", "% 67", "% 100"}) {
        showing();
        EXPECT_EQ(percent(), expected);
    }
    EXPECT_EQ(stored("CarLocks2"), 1);
    EXPECT_EQ(stored("FillCount"), 0);
}

TEST_F(Panel, StepsByRosterIndexAndTheLastStepEndsAtExactlyOne) {
    const std::pair<int, int> table[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 10}, {8, 4}};
    for (auto [index, steps] : table) {
        SCOPED_TRACE(index);
        EXPECT_EQ(CarProgress::stepsFor(index), steps);
        // Emptying the store and opening every car below `index` makes `index` the first locked
        // car, so it is the one the next showings fill. It also drops the fill count left by the
        // row before.
        store.store->eraseAll();
        for (int i = 0; i < index; ++i) store.store->setInt(keys::carLocks(i), 1);
        // Car 0 is always opened on creation; the bar of car 0 is never seen.
        if (index == 0) continue;
        for (int s = 1; s <= steps; ++s) {
            showing();
            ASSERT_EQ(stored(keys::carLocks(index)), s == steps ? 1 : -1) << "step " << s;
        }
        // Compared exactly, not within a tolerance, so thirds, quarters and tenths must all finish
        // on 1.
        EXPECT_EQ(open().fillAmount, 1.0f);
        EXPECT_TRUE(shown("OpenFx"));
        EXPECT_EQ(percent(), "% 100");
    }
}

TEST_F(Panel, StayingOpenAddsExactlyOneStep) {
    store.store->setInt("CarLocks1", 1);
    store.store->setInt("CarLocks2", 1);  // car 3: four steps
    // Twelve seconds is several times what one fill needs, so a fill that started again would show
    // as a count of 2 and 50 percent.
    showing(12.0f);
    EXPECT_EQ(stored("FillCount"), 1);
    EXPECT_EQ(percent(), "% 25");
}

TEST_F(Panel, ContinueAppearsOnlyOnceTheFillIsDone) {
    build();
    panel->setActive(true);
    // The two checks lie on either side of the end of the fill: at 1.5 seconds it is still
    // running, at 2.3 it is over.
    frames(1.5f);
    EXPECT_FALSE(cp().isFillingDone);
    EXPECT_FALSE(shown("Continue"));
    EXPECT_EQ(stored("FillCount"), 1);  // the step is stored as the fill starts
    frames(0.8f);
    EXPECT_TRUE(cp().isFillingDone);
    EXPECT_TRUE(shown("Continue"));
}

TEST_F(Panel, TheFillSoundRisesWhileTheBarFills) {
    showing();
    const AudioSource& sound = *panel->transform().find("FillSound")->gameObject().getComponent<AudioSource>();
    EXPECT_GT(sound.pitch, 1.05f);
    const float after = sound.pitch;
    frames(2.0f);  // the bar is done: nothing restarts it
    EXPECT_EQ(sound.pitch, after);
}

TEST_F(Panel, StoredCountsOutsideTheBarStillLetTheCarOpen) {
    struct Case {
        const char* name;
        int stored;
        bool opens;  // this showing opens car 1 (two steps)
        int countAfter;
    };
    const Case cases[] = {
        {"count equal to the steps", 2, true, 0},
        {"count far above the steps", 500, true, 0},
        {"negative count starts empty", -7, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.store->eraseAll();
        store.store->setInt("FillCount", c.stored);
        showing();
        EXPECT_EQ(stored("CarLocks1"), c.opens ? 1 : -1);
        EXPECT_EQ(stored("FillCount"), c.countAfter);
        EXPECT_EQ(percent(), c.opens ? "% 100" : "% 50");
    }
}

TEST_F(Panel, NoLockedCarStoresAndOpensNothing) {
    for (int i = 0; i < kCars; ++i) store.store->setInt(keys::carLocks(i), 1);
    store.store->setInt("FillCount", 0);
    showing();
    EXPECT_EQ(open().sprite, "scene-open");
    EXPECT_EQ(cp().availableFill, 0);
    EXPECT_EQ(stored("FillCount"), 0);
    // Nine lock keys and the fill count make ten entries, so an extra key written by the showing
    // would be caught here.
    EXPECT_EQ(store.store->entries().size(), size_t(kCars + 1));
}

TEST(PercentText, WholeNumbersAndNothingForZero) {
    const std::pair<float, const char*> cases[] = {{0.0f, "% "},     {0.4f, "% "},    {33.333f, "% 33"},
                                                   {66.67f, "% 67"}, {50.0f, "% 50"}, {100.0f, "% 100"},
                                                   {12.5f, "% 13"}};
    for (auto [v, text] : cases) EXPECT_EQ(CarProgress::percentText(v), text) << v;
}

TEST_F(Panel, TheUnlockLineNamesTheNextCarAndCountsDownTheLevelsLeft) {
    struct Case {
        std::vector<std::pair<std::string, int32_t>> keys;  // stored before the showing
        const char* before;                                 // as the panel opens
        const char* after;                                  // once this level's step is in
        const char* percent;
    };
    const Case table[] = {
        {{}, "PICKUP: 2 more levels", "PICKUP: 1 more level", "% 50"},
        {{{"FillCount", 1}}, "PICKUP: 1 more level", "PICKUP unlocked!", "% 100"},
        {{{"CarLocks1", 1}}, "VAN: 3 more levels", "VAN: 2 more levels", "% 33"},
        {{{"CarLocks1", 1}, {"CarLocks2", 1}, {"FillCount", 2}}, "SPORT: 2 more levels", "SPORT: 1 more level", "% 75"},
        {{{"CarLocks1", 1},
          {"CarLocks2", 1},
          {"CarLocks3", 1},
          {"CarLocks4", 1},
          {"CarLocks5", 1},
          {"CarLocks6", 1},
          {"FillCount", 3}},
         "BUS: 7 more levels",
         "BUS: 6 more levels",
         "% 40"},
        // A car past the list of names is still named by its place.
        {{{"CarLocks1", 1},
          {"CarLocks2", 1},
          {"CarLocks3", 1},
          {"CarLocks4", 1},
          {"CarLocks5", 1},
          {"CarLocks6", 1},
          {"CarLocks7", 1}},
         "Car 9: 4 more levels",
         "Car 9: 3 more levels",
         "% 25"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.before);
        gametest::FreshStore fresh;
        for (const auto& [key, value] : c.keys) fresh.store->setInt(key, value);
        build();
        panel->setActive(true);
        w->frame(kFrame);
        EXPECT_EQ(unlockLine(), c.before);
        frames(2.5f);
        EXPECT_EQ(unlockLine(), c.after);
        EXPECT_EQ(percent(), c.percent);
    }
}

TEST(UnlockLine, OneLevelIsSingularAndNoneLeftIsUnlocked) {
    const std::tuple<int32_t, const char*> table[] = {
        {10, "TAXI: 10 more levels"}, {2, "TAXI: 2 more levels"}, {1, "TAXI: 1 more level"}, {0, "TAXI unlocked!"}};
    for (auto [left, line] : table) EXPECT_EQ(CarProgress::unlockLine("TAXI", left), line) << left;
}
