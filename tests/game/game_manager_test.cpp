#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "game/fixtures.h"
#include "game/game_manager.h"
#include "game/store_keys.h"
#include "game/vox_prefs_cleaner.h"
#include "train/player_actions.h"
#include "train/register_train.h"

using namespace convoy;
using namespace game;
using gametest::FreshStore;

namespace {

// A level-like scene: five cars, a player train with three body models, a game manager.
void buildLevel(World& w, int models = 3) {
    registerTrainTypes();  // as the program does: the game manager finds the train's models through it
    GameObject* car = &gametest::addCars(w);
    auto& pa = car->addComponent<PlayerActions>();
    for (int i = 0; i < models; ++i) pa.CarModels.add(w.create("Model" + std::to_string(i), car).ref());
    w.create("GameManager").addComponent<GameManager>();
}

// Copies the list into a plain vector, which can be compared with a literal in one expectation.
std::vector<int> values(const List<int32_t>& l) { return {l.begin(), l.end()}; }

}  // namespace

// With an empty store the money reads as 0 and the current level as 1. The level's own counter is
// taken as 1 when absent and then raised on entry, so both the field and the stored value are 2
// after one visit.
TEST(GameManager, FreshStoreFirstEntryIntoLevelOne) {
    FreshStore fs;
    World w;
    w.registerScene("Level 1", [](World& w) { buildLevel(w); });
    ASSERT_TRUE(w.loadScene("Level 1"));
    w.frame(0.02f);
    GameManager& gm = *GameManager::instance;
    Store& s = *fs.store;

    EXPECT_EQ(gm.AvailableMoney(), 0);
    EXPECT_EQ(gm.CurrentLevel(), 1);
    EXPECT_EQ(gm.currentLevelCounter, 1);
    EXPECT_EQ(gm.levelOneCounter, 2);
    EXPECT_EQ(s.getInt("levelOneCounter"), 2);
    EXPECT_EQ(s.getString("MarketLevel"), "Level 1");
    EXPECT_EQ(s.getInt("Car0Selected"), 1);
    EXPECT_EQ(s.getInt("CarLocks0"), 1);
    // Defaults are saved for car 0 alone. The other cars' keys stay absent and simply read as 0 in
    // the lists below, and the separate "Car0" key is not written either.
    EXPECT_FALSE(s.has("Car1Selected"));
    EXPECT_FALSE(s.has("CarLocks1"));
    EXPECT_FALSE(s.has("Car0"));
    EXPECT_EQ(values(gm.SelectedCars()), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(values(gm.OpenedCars()), (std::vector<int>{1, 0, 0}));
    // The model list is the player's very list, and the chosen body is shown.
    EXPECT_TRUE(gm.CarModels.sameListAs(PlayerActions::instance->CarModels));
    EXPECT_TRUE(w.find("Model0") != nullptr);
    EXPECT_EQ(w.find("Model1"), nullptr);  // inactive objects are not found
}

TEST(GameManager, FindsTheFiveCarsByTag) {
    FreshStore fs;
    World w;
    w.registerScene("Level 3", [](World& w) { buildLevel(w); });
    ASSERT_TRUE(w.loadScene("Level 3"));
    GameManager& gm = *GameManager::instance;
    EXPECT_EQ(gm.PlayerObjectTag(), "Player");
    EXPECT_EQ(gm.EnemyOneObjectTag(), "William");
    EXPECT_EQ(gm.EnemyTwoObjectTag(), "Ashley");
    EXPECT_EQ(gm.EnemyThreeObjectTag(), "Joshua");
    EXPECT_EQ(gm.EnemyFourObjectTag(), "Madison");
    EXPECT_EQ(gm._enemyThreeObject->name(), "EnemyThree");
    EXPECT_TRUE(gm.isCarTag(convoy::TagId("Madison")));
    EXPECT_FALSE(gm.isCarTag(convoy::TagId("PlayerTrailer")));
    EXPECT_EQ(gm.currentLevelCounter, 3);
    EXPECT_EQ(fs.store->getInt("levelThreeCounter"), 2);
}

// A car's trailer tag is its tag followed by "Trailer", read from the car as it is tagged now.
TEST(GameManager, KnowsTheTrailerTagsOfTheFiveCars) {
    FreshStore fs;
    World w;
    w.registerScene("Level 3", [](World& w) { buildLevel(w); });
    ASSERT_TRUE(w.loadScene("Level 3"));
    GameManager& gm = *GameManager::instance;
    struct Case {
        const char* tag;
        bool carTrailer, playersTrailer;
    };
    // columns: tag, a trailer tag of one of the five cars, of the player's car
    const Case cases[] = {
        {"PlayerTrailer", true, true},   {"WilliamTrailer", true, false},        {"MadisonTrailer", true, false},
        {"Player", false, false},        {"DefaultTrailer", false, false},       {"Trailer", false, false},
        {"playerTrailer", false, false}, {"PlayerTrailerTrailer", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(gm.isCarTrailerTag(convoy::TagId(c.tag)), c.carTrailer);
        EXPECT_EQ(gm.isPlayerTrailerTag(convoy::TagId(c.tag)), c.playersTrailer);
    }
    // A car tagged anew has its trailers known by the new tag, and no longer by the old one.
    gm._enemyOneObject->setTag("Robin");
    EXPECT_TRUE(gm.isCarTrailerTag(convoy::TagId("RobinTrailer")));
    EXPECT_FALSE(gm.isCarTrailerTag(convoy::TagId("WilliamTrailer")));
    // A missing car has no trailers.
    w.destroyImmediate(*gm._playerObject);
    EXPECT_FALSE(gm.isPlayerTrailerTag(convoy::TagId("PlayerTrailer")));
}

TEST(GameManager, SceneNamesDecideCounterAndMarketLevel) {
    struct Case {
        std::string scene;
        std::string previousMarket;
        int storedCounterBefore;  // under the level's key, -1 = absent
        std::string counterKey;
        int expectedCounterField;
        int expectedStored;  // -1 = key stays absent
        std::string expectedMarket;
    };
    const Case cases[] = {
        {"Level 2", "", 2, "levelTwoCounter", 2, 3, "Level 2"},
        {"Level 10", "", -1, "levelTenCounter", 10, 2, "Level 10"},
        {"Tutorial Level", "Level 4", -1, "levelOneCounter", 1, -1, "Tutorial Level"},
        {"Car Select", "Level 4", -1, "levelOneCounter", 1, -1, "Level 4"},
        {"Level 11", "", -1, "levelOneCounter", 1, -1, "Level 11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        FreshStore fs;
        if (!c.previousMarket.empty()) fs.store->setString("MarketLevel", c.previousMarket);
        if (c.storedCounterBefore >= 0) fs.store->setInt(c.counterKey, c.storedCounterBefore);
        World w;
        w.registerScene(c.scene, [](World& w) { buildLevel(w); });
        ASSERT_TRUE(w.loadScene(c.scene));
        GameManager& gm = *GameManager::instance;
        EXPECT_EQ(gm.currentLevelCounter, c.expectedCounterField);
        if (c.expectedStored < 0) EXPECT_FALSE(fs.store->has(c.counterKey));
        else EXPECT_EQ(fs.store->getInt(c.counterKey), c.expectedStored);
        EXPECT_EQ(fs.store->getString("MarketLevel"), c.expectedMarket);
    }
}

TEST(GameManager, LevelCountersStopAtTheTopOfTheirRange) {
    struct Case {
        int32_t stored;
        int32_t expected;
    };
    const Case cases[] = {
        {2147483646, 2147483647}, {2147483647, 2147483647}, {-2147483647 - 1, -2147483647}, {-1, 0}, {0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        FreshStore fs;
        fs.store->setInt("levelFiveCounter", c.stored);
        World w;
        w.registerScene("Level 5", [](World& w) { buildLevel(w); });
        ASSERT_TRUE(w.loadScene("Level 5"));
        EXPECT_EQ(GameManager::instance->levelFiveCounter, c.expected);
        EXPECT_EQ(fs.store->getInt("levelFiveCounter"), c.expected);
    }
}

TEST(GameManager, AStoreThatRefusesEveryWriteCutsNoHookShort) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("convoy-gm-refusing-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const fs::path file = dir / "progress.sqlite";
    Store::open(file).reset();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TRIGGER refuse BEFORE INSERT ON kv BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    {
        auto store = Store::open(file);
        std::vector<std::string> warnings;
        store->setWarningSink([&](const std::string& line) { warnings.push_back(line); });
        Store::setCurrent(store.get());
        World w;
        w.registerScene("Level 2", [](World& w) { buildLevel(w); });
        ASSERT_TRUE(w.loadScene("Level 2"));
        w.frame(0.02f);
        GameManager& gm = *GameManager::instance;
        // onCreate went on past its writes, and onStart read the selection and showed the body.
        EXPECT_EQ(gm.levelTwoCounter, 2);
        EXPECT_EQ(store->getString("MarketLevel"), "Level 2");
        EXPECT_EQ(store->getInt("levelTwoCounter"), 2);
        EXPECT_EQ(values(gm.SelectedCars()), (std::vector<int>{1, 0, 0}));
        EXPECT_EQ(values(gm.OpenedCars()), (std::vector<int>{1, 0, 0}));
        EXPECT_TRUE(w.find("Model0") != nullptr);
        EXPECT_EQ(w.find("Model1"), nullptr);
        EXPECT_EQ(warnings.size(), 4u);  // MarketLevel, the counter, Car0Selected, CarLocks0
        EXPECT_TRUE(store->hasUnsaved());
        Store::setCurrent(nullptr);
    }
    fs::remove_all(dir);
}

TEST(GameManager, CarSelectLooksUpNoCarsAndFollowsTheChoiceEveryFrame) {
    FreshStore fs;
    World w;
    // There are no player actions in this scene, so the bodies go straight into the manager's own
    // list. The five tagged cars are present on purpose: the empty player reference below then
    // shows that the lookup was skipped, not that it failed.
    w.registerScene("Car Select", [](World& w) {
        gametest::addCars(w);
        auto& gm = w.create("GameManager").addComponent<GameManager>();
        GameObject& platform = w.create("Platform");
        for (int i = 0; i < 3; ++i) gm.CarModels.add(w.create("Body" + std::to_string(i), &platform).ref());
    });
    ASSERT_TRUE(w.loadScene("Car Select"));
    w.frame(0.02f);
    GameManager& gm = *GameManager::instance;
    EXPECT_FALSE(gm._playerObject.exists());
    EXPECT_EQ(gm.PlayerObjectTag(), "");
    EXPECT_TRUE(gm.CarModels[0]->activeSelf());
    EXPECT_FALSE(gm.CarModels[2]->activeSelf());

    // The garage chooses car 2.
    fs.store->setInt("Car0Selected", 0);
    fs.store->setInt("Car2Selected", 1);
    fs.store->setInt("CarLocks2", 1);
    // The choice was written to the store behind the manager's back, and a single frame is enough
    // for it to reread the keys and switch the bodies.
    w.frame(0.02f);
    EXPECT_FALSE(gm.CarModels[0]->activeSelf());
    EXPECT_TRUE(gm.CarModels[2]->activeSelf());
    EXPECT_EQ(values(gm.SelectedCars()), (std::vector<int>{0, 0, 1}));
    // Selecting car 2 does not lock car 0 again: the selection moves to {0, 0, 1} while the opened
    // list grows to {1, 0, 1}.
    EXPECT_EQ(values(gm.OpenedCars()), (std::vector<int>{1, 0, 1}));
}

TEST(GameManager, PlatformSideChoosesWhichModelListIsSwitched) {
    for (bool rotate : {false, true}) {
        SCOPED_TRACE(rotate);
        FreshStore fs;
        World w;
        w.registerScene("Car Select", [rotate](World& w) {
            auto& gm = w.create("GameManager").addComponent<GameManager>();
            // The flag is set while the scene is being built, so it is in place before the first
            // frame picks a list.
            gm._isPlatformRotate = rotate;
            for (int i = 0; i < 2; ++i) {
                gm.CarModels.add(w.create("A" + std::to_string(i)).ref());
                gm.CarModelsTwo.add(w.create("B" + std::to_string(i)).ref());
            }
        });
        ASSERT_TRUE(w.loadScene("Car Select"));
        w.frame(0.02f);
        GameManager& gm = *GameManager::instance;
        // Only the list on the chosen side is switched, leaving body 0 on and body 1 off. In the
        // other list both objects keep the active state they were created with.
        List<Ref<GameObject>>& switched = rotate ? gm.CarModelsTwo : gm.CarModels;
        List<Ref<GameObject>>& kept = rotate ? gm.CarModels : gm.CarModelsTwo;
        EXPECT_TRUE(switched[0]->activeSelf());
        EXPECT_FALSE(switched[1]->activeSelf());
        EXPECT_TRUE(kept[0]->activeSelf());
        EXPECT_TRUE(kept[1]->activeSelf());
    }
}

TEST(GameManager, EmptyModelListSavesNoDefaults) {
    FreshStore fs;
    World w;
    // Without models there is no car 0 to choose, so the first-run defaults must not be saved and
    // the selection list has no entries.
    w.registerScene("Level 1", [](World& w) { buildLevel(w, 0); });
    ASSERT_TRUE(w.loadScene("Level 1"));
    w.frame(0.02f);
    EXPECT_FALSE(fs.store->has("Car0Selected"));
    EXPECT_FALSE(fs.store->has("CarLocks0"));
    EXPECT_EQ(GameManager::instance->SelectedCars().count(), 0);
}

TEST(GameManager, StoredValuesAreReadAndWritesAreBounded) {
    FreshStore fs;
    // Saved values have to be in the store before the scene loads. They are then returned as they
    // are, in place of the defaults 0 and 1.
    fs.store->setInt("AvailableMoney", 250);
    fs.store->setInt("CurrentLevel", 3);
    World w;
    w.registerScene("Level 3", [](World& w) { buildLevel(w); });
    ASSERT_TRUE(w.loadScene("Level 3"));
    GameManager& gm = *GameManager::instance;
    EXPECT_EQ(gm.AvailableMoney(), 250);
    EXPECT_EQ(gm.CurrentLevel(), 3);

    // One past the bound is ignored without an error: both the getter and the store stay at 3. The
    // accepted 4 and the new sum of money reach the store at once, without a frame in between.
    gm.setCurrentLevel(gm.availableLevelBound + 1);
    EXPECT_EQ(gm.CurrentLevel(), 3);
    EXPECT_EQ(fs.store->getInt("CurrentLevel"), 3);
    gm.setCurrentLevel(4);
    EXPECT_EQ(fs.store->getInt("CurrentLevel"), 4);
    gm.setAvailableMoney(320);
    EXPECT_EQ(fs.store->getInt("AvailableMoney"), 320);
}

// A body is shown only for an expected selection value. The stored 5 is copied into the list
// unchanged and is not replaced by the default, because the key exists, but body 0 is switched
// off. Car 1 has no key and reads as 0.
TEST(GameManager, UnexpectedStoredSelectionIsCopiedButShowsNoModel) {
    FreshStore fs;
    fs.store->setInt("Car0Selected", 5);
    World w;
    w.registerScene("Level 1", [](World& w) { buildLevel(w, 2); });
    ASSERT_TRUE(w.loadScene("Level 1"));
    w.frame(0.02f);
    GameManager& gm = *GameManager::instance;
    EXPECT_EQ(values(gm.SelectedCars()), (std::vector<int>{5, 0}));
    EXPECT_FALSE(gm.CarModels[0]->activeSelf());
}

TEST(StoreKeys, ComposedKeys) {
    EXPECT_EQ(keys::carSelected(0), "Car0Selected");
    EXPECT_EQ(keys::carSelected(12), "Car12Selected");
    EXPECT_EQ(keys::carLocks(3), "CarLocks3");
    EXPECT_EQ(keys::carBought(2), "Car2");
    EXPECT_EQ(keys::levelCounter(1), "levelOneCounter");
    EXPECT_EQ(keys::levelCounter(10), "levelTenCounter");
    // Counter names exist for levels 1 to 10, and 11 gives an empty key. In the reverse direction
    // 0 means "not a numbered level", which covers the leading zero in "Level 07" as well as other
    // names.
    EXPECT_EQ(keys::levelCounter(11), "");
    EXPECT_EQ(keys::levelNumberOfScene("Level 7"), 7);
    EXPECT_EQ(keys::levelNumberOfScene("Level 07"), 0);
    EXPECT_EQ(keys::levelNumberOfScene("Tutorial Level"), 0);
}

TEST(PrefsCleaner, ErasesOnlyOnceTheCountHasReachedTen) {
    FreshStore fs;
    World w;
    w.registerScene("Menu",
                    [](World& w) { w.create("Cleaner").addComponent<vox_PrefsCleaner>().prefsMenuCounter = 7; });
    ASSERT_TRUE(w.loadScene("Menu"));
    w.frame(0.02f);
    auto* cleaner = w.find("Cleaner")->getComponent<vox_PrefsCleaner>();
    EXPECT_EQ(cleaner->prefsMenuCounter, 0);  // cleared on first activation
    fs.store->setInt("AvailableMoney", 90);
    for (int i = 0; i < 9; ++i) cleaner->CountPrefsMenu();
    cleaner->DeleteAllPrefs();
    EXPECT_TRUE(fs.store->has("AvailableMoney"));
    EXPECT_EQ(cleaner->prefsMenuCounter, 9);
    cleaner->CountPrefsMenu();
    cleaner->DeleteAllPrefs();
    EXPECT_FALSE(fs.store->has("AvailableMoney"));
    EXPECT_EQ(cleaner->prefsMenuCounter, 0);
}
