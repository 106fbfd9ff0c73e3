// The garage screen on a code-built "Car Select": the game manager (with one platform model
// per car on each side), a Car per card, the cards' controls in the first state the shipped
// scene gives them, the turntable with its animator and sound, and the selection screen.
#include <gtest/gtest.h>

#include "game/fixtures.h"
#include "game/store_keys.h"
#include "garage/car.h"
#include "garage/car_garage_anim.h"
#include "garage/selection_ui.h"
#include "platform/anim/anim.h"
#include "platform/audio/audio.h"
#include "platform/ui/ui.h"

using namespace convoy;
using namespace game;

namespace {

constexpr Color kBuyGreen{0.2f, 0.75f, 0.35f, 1};
constexpr Color kPriceBrown{0.55f, 0.4f, 0.05f, 1};

struct Garage : ::testing::Test {
    gametest::FreshStore store;
    gametest::ShippedSounds sounds;
    std::unique_ptr<World> w;
    GameManager* gm = nullptr;
    SelectionUI* ui = nullptr;
    GameObject* platform = nullptr;

    int cars = 8;
    int selectButtons = -1;  // -1: one per car
    // Indexed by car without a bounds check, so it needs at least `cars` entries. Each price
    // differs from the others, which shows up a price taken from the wrong car.
    std::vector<int32_t> prices = {0, 100, 200, 300, 400, 500, 600, 700};
    // Extra Car objects outside the card lists: {id, opened, taken, selected}.
    struct Stray {
        int32_t id;
        bool opened, taken, selected;
    };
    std::vector<Stray> strays;
    bool platformRotated = false;

    void build() {
        w.reset();
        w = std::make_unique<World>();
        w->registerScene("Car Select", [this](World& w) {
            auto& gm = w.create("GameManager").addComponent<GameManager>();
            gm._isPlatformRotate = platformRotated;
            GameObject& turntable = w.create("Platform");
            turntable.addComponent<Animator>();
            turntable.addComponent<AudioSource>().clip = "whoosh";
            turntable.addComponent<CarGarageAnim>();
            for (int i = 0; i < cars; ++i) {
                gm.CarModels.add(w.create("Model" + std::to_string(i), &turntable).ref());
                gm.CarModelsTwo.add(w.create("ModelBack" + std::to_string(i), &turntable).ref());
            }
            std::vector<Car*> made;
            for (int i = 0; i < cars; ++i) {
                auto& car = w.create("Car" + std::to_string(i)).addComponent<Car>();
                car._carID = i;
                car._carPrice = prices[size_t(i)];
                made.push_back(&car);
            }
            for (const Stray& s : strays) {
                auto& car = w.create("Stray" + std::to_string(s.id)).addComponent<Car>();
                car._carID = s.id;
                car._isCarOpened = s.opened;
                car._isCarTaken = s.taken;
                car._isCarSelected = s.selected;
            }
            auto& ui = w.create("SelectionUI").addComponent<SelectionUI>();
            ui.platform = turntable.ref();
            ui.availableMoneyText = &w.create("Money").addComponent<Text>();
            const int selects = selectButtons < 0 ? cars : selectButtons;
            for (int i = 0; i < cars; ++i) {
                GameObject& card = w.create("Card" + std::to_string(i));
                ui.Cars.add(made[size_t(i)]);
                auto control = [&](const char* name, bool active) {
                    GameObject& o = w.create(name, &card);
                    o.setActive(active);
                    return o.ref();
                };
                ui.LockButtons.add(control("Lock", true));
                ui.LockedTexts.add(control("Locked", true));
                ui.BlackCarImages.add(control("Black", true));
                Ref<GameObject> take = control("Take", true);
                take->addComponent<Image>().color = kBuyGreen;
                ui.TakeButtons.add(take);
                Ref<GameObject> price = control("Price", false);
                w.create("Label", price.get()).addComponent<Text>().color = kPriceBrown;
                ui.PriceTags.add(price);
                if (i < selects) ui.SelectButtons.add(control("Select", true));
            }
        });
        ASSERT_TRUE(w->loadScene("Car Select"));
        gm = GameManager::instance.get();
        ui = SelectionUI::instance.get();
        platform = ui->platform.get();
        ASSERT_TRUE(gm && ui && platform);
        w->frame(1.0f / 60);
    }
    Car& car(int i) { return *ui->Cars[size_t(i)].get(); }
    Store& s() { return Store::current(); }
    bool shown(const List<Ref<GameObject>>& l, int i) { return l[size_t(i)]->activeSelf(); }
    Color buyColour(int i) { return ui->TakeButtons[size_t(i)]->getComponent<Image>()->color; }
    Color priceColour(int i) { return ui->PriceTags[size_t(i)]->getComponentInChildren<Text>(true)->color; }
    int32_t stored(const std::string& key) { return s().has(key) ? s().getInt(key) : -1; }
    void prepare(int32_t money, std::initializer_list<std::pair<std::string, int32_t>> keys) {
        s().setInt(keys::AvailableMoney, money);
        for (auto& [k, v] : keys) s().setInt(k, v);
    }
};

}  // namespace

// Car 0 is open and selected but not bought, and both of its states are written to the store. For
// the other cars the missing keys matter as much as the flags: opening the garage must not write
// zeros for them.
TEST_F(Garage, FirstRunWithAnEmptyStoreHasCarZeroOpenAndSelected) {
    build();
    EXPECT_EQ(stored("Car0Selected"), 1);
    EXPECT_EQ(stored("CarLocks0"), 1);
    EXPECT_TRUE(car(0).IsCarSelected());
    EXPECT_TRUE(car(0).IsCarOpened());
    EXPECT_FALSE(car(0).IsCarTaken());
    for (int i = 1; i < cars; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(car(i).IsCarOpened());
        EXPECT_FALSE(car(i).IsCarTaken());
        EXPECT_FALSE(car(i).IsCarSelected());
        EXPECT_FALSE(s().has(keys::carBought(i)));
        EXPECT_FALSE(s().has(keys::carSelected(i)));
        EXPECT_FALSE(s().has(keys::carLocks(i)));
    }
    EXPECT_EQ(ui->availableMoneyText->text, "0");
    // The platform shows car 0 on the side it faces.
    EXPECT_TRUE(gm->CarModels[0]->activeSelf());
    for (int i = 1; i < cars; ++i) EXPECT_FALSE(gm->CarModels[size_t(i)]->activeSelf());
}

// Car 1 costs 100, so 99 buys nothing and leaves the money as it was, while exactly 100 is enough
// and leaves 0. When the purchase fails, the bought key must stay absent.
TEST_F(Garage, BuyingNeedsTheWholePrice) {
    struct Case {
        const char* name;
        int32_t money;
        bool bought;
        int32_t left;
    };
    const Case cases[] = {
        {"one short", 99, false, 99},
        {"exactly the price leaves nothing", 100, true, 0},
        {"more than the price", 250, true, 150},
        {"no money", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A store for each case keeps a purchase in one row from making the car already bought in
        // the next.
        gametest::FreshStore fresh;
        prepare(c.money, {{"CarLocks1", 1}});
        build();
        ASSERT_TRUE((Binding{"SelectionUI", "TakeACar", int32_t(1)}.invoke()));
        EXPECT_EQ(car(1).IsCarTaken(), c.bought);
        EXPECT_EQ(gm->AvailableMoney(), c.left);
        EXPECT_EQ(stored(keys::carBought(1)), c.bought ? 1 : -1);  // nothing written when short
        EXPECT_EQ(stored("AvailableMoney"), c.left);
        // The money is taken at once, but the text is refreshed by a frame, so it is read after
        // one.
        w->frame(1.0f / 60);
        EXPECT_EQ(ui->availableMoneyText->text, std::to_string(c.left));
    }
}

TEST_F(Garage, ABoughtCarIsNotChargedAgain) {
    // From 1000, one purchase at 200 leaves 800; charging both taps would leave 600.
    prepare(1000, {{"CarLocks2", 1}});
    build();
    // Two taps on one frame, before the screen can hide the take button.
    car(2).TakeACar();
    car(2).TakeACar();
    EXPECT_EQ(gm->AvailableMoney(), 800);
    EXPECT_EQ(stored("AvailableMoney"), 800);
    // A car bought in an earlier visit is loaded as bought and costs nothing either.
    build();
    ASSERT_TRUE(car(2).IsCarTaken());
    ui->TakeACar(2);
    EXPECT_EQ(gm->AvailableMoney(), 800);
}

// The limit holds both for a price set in the scene and for one given to the setter. Car 4 shows
// that a neighbour keeps its own price, and 7 shows that the setter still accepts an ordinary
// value.
TEST_F(Garage, ANegativePriceIsStoredAsZero) {
    prices[3] = -50;
    build();
    EXPECT_EQ(car(3).CarPrice(), 0);
    // Car 3 is locked and its tag is still hidden, yet the label already holds the price, so the
    // search is told to include inactive children.
    EXPECT_EQ(ui->PriceTags[3]->getComponentInChildren<Text>(true)->text, "0");
    EXPECT_EQ(ui->PriceTags[4]->getComponentInChildren<Text>(true)->text, "400");
    car(4).setCarPrice(-1);
    EXPECT_EQ(car(4).CarPrice(), 0);
    car(4).setCarPrice(7);
    EXPECT_EQ(car(4).CarPrice(), 7);
}

TEST_F(Garage, CardsFollowTheCarFromLockedToOpenToBoughtToSelected) {
    struct Card {
        bool lock, lockedText, black, take, price, select;
    };
    auto card = [&](int i) {
        return Card{shown(ui->LockButtons, i), shown(ui->LockedTexts, i), shown(ui->BlackCarImages, i),
                    shown(ui->TakeButtons, i), shown(ui->PriceTags, i),   shown(ui->SelectButtons, i)};
    };
    auto expect = [&](int i, Card want, const char* stage) {
        SCOPED_TRACE(stage);
        Card got = card(i);
        EXPECT_EQ(got.lock, want.lock);
        EXPECT_EQ(got.lockedText, want.lockedText);
        EXPECT_EQ(got.black, want.black);
        EXPECT_EQ(got.take, want.take);
        EXPECT_EQ(got.price, want.price);
        EXPECT_EQ(got.select, want.select);
    };
    prepare(500, {{"CarLocks1", 1}});
    build();
    // Locked: everything as placed (the lock covers the rest); the select button shows on
    // every card but the selected one's.
    expect(5, {true, true, true, true, false, true}, "locked");
    expect(0, {false, false, false, true, true, false}, "car 0: open and selected, not bought");
    expect(1, {false, false, false, true, true, true}, "open");
    car(1).TakeACar();
    w->frame(1.0f / 60);
    expect(1, {false, false, false, false, false, true}, "bought");
    ui->SelectACar(1);
    w->frame(1.0f / 60);
    expect(1, {false, false, false, false, false, false}, "selected");
    expect(0, {false, false, false, true, true, true}, "car 0 no longer selected");
    // Nothing shows a lock or a take button again.
    car(1).setIsCarOpened(false);
    w->frame(1.0f / 60);
    expect(1, {false, false, false, false, false, false}, "flag cleared later");
}

TEST_F(Garage, SelectingStoresOneSelectedCarAndTurnsThePlatformOncePerSelectButton) {
    struct Case {
        int selectButtons;
        int pick;
        bool flagAfterOneClick;
    };
    const Case cases[] = {
        {8, 0, false},  // even: the flag ends a click where it began, also for the car already selected
        {8, 5, false},
        {7, 0, true},  // odd: every click flips it
        {1, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selectButtons << " buttons, pick " << c.pick);
        gametest::FreshStore fresh;
        prepare(0, {{"Car4Selected", 1}, {"Car7Selected", 5}});
        selectButtons = c.selectButtons;
        build();
        ASSERT_TRUE((Binding{"SelectionUI", "SelectACar", int32_t(c.pick)}.invoke()));
        EXPECT_EQ(gm->IsPlatformRotate(), c.flagAfterOneClick);
        EXPECT_EQ(platform->getComponent<Animator>()->getBool("IsRotate"), c.flagAfterOneClick);
        EXPECT_TRUE(platform->getComponent<AudioSource>()->isPlaying());
        EXPECT_TRUE(car(c.pick).IsCarSelected());
        EXPECT_EQ(stored(keys::carSelected(c.pick)), 1);
        // Every other car of the select buttons' range is stored as not selected.
        for (int i = 0; i < c.selectButtons; ++i)
            if (i != c.pick) {
                EXPECT_EQ(stored(keys::carSelected(i)), 0) << i;
                EXPECT_FALSE(car(i).IsCarSelected()) << i;
            }
        // The game manager shows the chosen car on the next frame, on the side the platform faces.
        w->frame(1.0f / 60);
        const auto& facing = gm->IsPlatformRotate() ? gm->CarModelsTwo : gm->CarModels;
        EXPECT_TRUE(facing[size_t(c.pick)]->activeSelf());
        for (int i = 0; i < cars; ++i)
            EXPECT_EQ(facing[size_t(i)]->activeSelf(), stored(keys::carSelected(i)) == 1) << i;
        // A second click on the same card: the same stores, another round of flips.
        ui->SelectACar(c.pick);
        EXPECT_EQ(gm->IsPlatformRotate(), false);
        EXPECT_EQ(stored(keys::carSelected(c.pick)), 1);
    }
}

// Ids 8, 42 and -1 lie outside the roster. The zeros stored for 8 and 42 would switch their flags
// off if they were loaded, so flags that stay true show that the store was not consulted for them.
TEST_F(Garage, ACarOutsideTheRosterKeepsItsEditorFlags) {
    strays = {{8, true, false, true}, {42, false, true, false}, {-1, true, true, false}};
    prepare(0, {{"CarLocks8", 0}, {"Car8Selected", 0}, {"Car42", 0}});
    build();
    for (const Stray& st : strays) {
        SCOPED_TRACE(st.id);
        Car* c = nullptr;
        // Strays are in none of the screen's lists, so they are found by name among the scene's
        // roots.
        for (GameObject* r : w->sceneRoots())
            if (r->name() == "Stray" + std::to_string(st.id)) c = r->getComponent<Car>();
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->inRoster());
        EXPECT_EQ(c->IsCarOpened(), st.opened);
        EXPECT_EQ(c->IsCarTaken(), st.taken);
        EXPECT_EQ(c->IsCarSelected(), st.selected);
    }
    // Hooks given an index outside the roster do nothing.
    ui->TakeACar(8);
    ui->SelectACar(-3);
    EXPECT_TRUE(car(0).IsCarSelected());
    EXPECT_FALSE(gm->IsPlatformRotate());
}

TEST_F(Garage, StoredFlagsAreLoadedWhenTheGarageOpens) {
    // Car0Selected is present with the value 0, which is different from being absent: an absent
    // key makes car 0 the selected one, a stored 0 does not. The 2 for car 5 checks that a value
    // other than 1 does not open a car.
    prepare(50, {{"CarLocks3", 1}, {"Car3", 1}, {"Car3Selected", 1}, {"Car0Selected", 0}, {"CarLocks5", 2}});
    build();
    EXPECT_TRUE(car(3).IsCarOpened());
    EXPECT_TRUE(car(3).IsCarTaken());
    EXPECT_TRUE(car(3).IsCarSelected());
    EXPECT_FALSE(car(0).IsCarSelected());  // the key exists, so car 0 is not chosen again
    EXPECT_FALSE(car(5).IsCarOpened());    // only 1 counts
    EXPECT_EQ(gm->AvailableMoney(), 50);   // loading a bought car charges nothing
}

// The flag is set in the scene and no click happens, so the animator can have its value from
// start-up alone. Running false as well as true rules out a fixed starting pose.
TEST_F(Garage, TheTurntableStartsInThePoseOfThePlatformFlag) {
    for (bool rotated : {false, true}) {
        SCOPED_TRACE(rotated);
        platformRotated = rotated;
        build();
        EXPECT_EQ(platform->getComponent<Animator>()->getBool("IsRotate"), rotated);
    }
}

TEST_F(Garage, BuyIsGreyedWithThePriceInRedWhileTheMoneyIsShort) {
    struct Case {
        int32_t money, price;
        bool bright;
    };
    const Case table[] = {{0, 150, false}, {149, 150, false},  {150, 150, true},   {151, 150, true},
                          {0, 0, true},    {5000, 2500, true}, {2499, 2500, false}};
    for (const Case& c : table) {
        SCOPED_TRACE(testing::Message() << "money " << c.money << ", price " << c.price);
        gametest::FreshStore fresh;
        prices[1] = c.price;
        prepare(c.money, {{"CarLocks1", 1}});
        build();
        EXPECT_EQ(buyColour(1), c.bright ? kBuyGreen : SelectionUI::kUnaffordableButton);
        EXPECT_EQ(priceColour(1), c.bright ? kPriceBrown : SelectionUI::kUnaffordablePrice);
        EXPECT_EQ(SelectionUI::affordable(c.money, c.price), c.bright);
        // A tap when it is greyed buys nothing; the money stays.
        ui->TakeACar(1);
        w->frame(1.0f / 60);
        EXPECT_EQ(car(1).IsCarTaken(), c.bright);
        EXPECT_EQ(gm->AvailableMoney(), c.bright ? c.money - c.price : c.money);
    }
}

TEST_F(Garage, BuyTurnsBrightOnceTheMoneyCoversThePriceAndLockedCardsAreLeftAlone) {
    prepare(prices[1] - 1, {{"CarLocks1", 1}});
    build();
    EXPECT_EQ(buyColour(1), SelectionUI::kUnaffordableButton);
    // Car 2 is locked: its card keeps the scene's colours under the lock.
    EXPECT_EQ(buyColour(2), kBuyGreen);
    EXPECT_EQ(priceColour(2), kPriceBrown);
    gm->setAvailableMoney(prices[1]);
    w->frame(1.0f / 60);
    EXPECT_EQ(buyColour(1), kBuyGreen);
    EXPECT_EQ(priceColour(1), kPriceBrown);
    gm->setAvailableMoney(prices[1] - 1);
    w->frame(1.0f / 60);
    EXPECT_EQ(buyColour(1), SelectionUI::kUnaffordableButton);
    EXPECT_EQ(priceColour(1), SelectionUI::kUnaffordablePrice);
}
