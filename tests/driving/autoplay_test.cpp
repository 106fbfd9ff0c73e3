// The --autoplay bot on a small code-built level: it knows the game only by tags, the train
// component's "Passengers" list and the start control, so stand-ins with those names serve.
#include <gtest/gtest.h>

#include <cmath>

#include "driving/autoplay.h"
#include "platform/core/input.h"
#include "platform/core/list.h"
#include "platform/core/world.h"

using namespace convoy;
using game::Autoplay;

namespace {

// Stand-in for the car's train component: only the lists the bot reads.
class PlayerActions : public Component {
public:
    List<std::string> enemyNames;
    List<Ref<GameObject>> Passengers;
    static void describe(TypeBuilder<PlayerActions>& t) {
        t.name("PlayerActions")
            .field("enemyNames", &PlayerActions::enemyNames)
            .field("Passengers", &PlayerActions::Passengers);
    }
};

// Stand-in for the match screen: counts presses of the start control.
class UIManager : public Component {
public:
    int32_t starts = 0;
    void IsPlayingTrue() { ++starts; }
    static void describe(TypeBuilder<UIManager>& t) {
        t.name("UIManager").field("starts", &UIManager::starts).method("IsPlayingTrue", &UIManager::IsPlayingTrue);
    }
};

float len(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

struct AutoplayLevel : ::testing::Test {
    World w{1};
    Autoplay bot;
    GameObject* car = nullptr;
    GameObject* point = nullptr;
    PlayerActions* train = nullptr;
    UIManager* ui = nullptr;
    Ref<GameObject> pointRef;

    void SetUp() override {
        Input::instance().reset();
        TypeRegistry::instance().add<PlayerActions>();
        TypeRegistry::instance().add<UIManager>();
        w.registerScene("Bot Fixture", [this](World& w) {
            GameObject& car = w.create("PlayerCar");
            car.setTag("Player");
            car.addComponent<PlayerActions>();
            w.create("UIManager").addComponent<UIManager>();
            GameObject& point = w.create("AssemblyPoint0");
            point.setTag("AssemblyPoint");
            point.transform().setPosition({-20, 0, 0});
            point.setActive(false);  // opens later, as the sequencer does it
            pointRef = point.ref();
        });
        ASSERT_TRUE(w.loadScene("Bot Fixture"));
        car = w.find("PlayerCar");
        train = car->getComponent<PlayerActions>();
        ui = w.find("UIManager")->getComponent<UIManager>();
        point = pointRef.get();
        ASSERT_NE(point, nullptr);
    }
    void TearDown() override { Input::instance().reset(); }

    GameObject& person(const std::string& name, Vec3 at) {
        GameObject& p = w.create(name);
        p.setTag("Person");
        p.transform().setPosition(at);
        return p;
    }
    Vec2 stick() const {
        const auto& s = Input::instance().scriptedStick();
        EXPECT_TRUE(s.has_value());
        return s.value_or(Vec2{99, 99});
    }
};

}  // namespace

TEST_F(AutoplayLevel, PressesTheStartControlOnceAfterItsDelay) {
    bot.steer(w, 0.1);
    EXPECT_EQ(ui->starts, 0);
    bot.steer(w, bot.startDelaySeconds);
    bot.steer(w, 2.0);
    EXPECT_EQ(ui->starts, 1);
}

TEST_F(AutoplayLevel, ChasesTheNearestWaitingPersonInWorldAxes) {
    person("Far", {-10, 0, 0});
    person("Near", {3, 0, 4});
    GameObject& rider = person("Rider", {0, 0, 1});
    rider.setTag("AvailablePerson");              // already riding: not a target
    car->transform().setEulerAngles({0, 90, 0});  // the stick is absolute: the car's heading does not matter
    bot.steer(w, 1.0);
    EXPECT_EQ(bot.goal(), Autoplay::Goal::Person);
    const Vec2 s = stick();
    EXPECT_NEAR(s.x, 0.6f, 1e-4f);
    EXPECT_NEAR(s.y, 0.8f, 1e-4f);
    EXPECT_EQ(bot.lastStick().x, s.x);
}

TEST_F(AutoplayLevel, CarryingHeadsForTheOpenPointOnlyOnceItIsOpen) {
    person("Near", {0, 0, 5});
    GameObject& rider = w.create("Rider");
    train->Passengers.add(rider.ref());

    bot.steer(w, 1.0);  // the point is still closed: keep collecting
    EXPECT_EQ(bot.goal(), Autoplay::Goal::Person);
    EXPECT_NEAR(stick().y, 1.0f, 1e-4f);

    point->setActive(true);
    bot.steer(w, 1.1);
    EXPECT_EQ(bot.goal(), Autoplay::Goal::Point);
    EXPECT_NEAR(stick().x, -1.0f, 1e-4f);
    EXPECT_NEAR(stick().y, 0.0f, 1e-4f);

    train->Passengers.clear();  // all delivered: back to the people
    bot.steer(w, 1.2);
    EXPECT_EQ(bot.goal(), Autoplay::Goal::Person);
}

TEST_F(AutoplayLevel, InsideThePointItCirclesInsteadOfStoppingOrLeaving) {
    train->Passengers.add(w.create("Rider").ref());
    point->setActive(true);
    car->transform().setPosition({-20 + bot.circleRadius, 0, 0});  // on the circle, east of the centre
    bot.steer(w, 1.0);
    EXPECT_EQ(bot.goal(), Autoplay::Goal::Point);
    const Vec2 s = stick();
    EXPECT_NEAR(len(s), 1.0f, 1e-4f);
    // Mostly along the tangent (north or south), a little inwards (west).
    EXPECT_GT(std::fabs(s.y), 0.9f);
    EXPECT_LT(s.x, 0.0f);
}

TEST_F(AutoplayLevel, GivesUpOnAPersonItCannotReachAndTakesTheNextOne) {
    person("Stuck", {0, 0, 3});
    person("Other", {0, 0, -6});
    bot.steer(w, 1.0);
    EXPECT_GT(stick().y, 0.0f);  // the near one first
    // The car gets no closer for longer than it is willing to try.
    bot.steer(w, 1.0 + bot.giveUpSeconds + 0.1);
    bot.steer(w, 1.0 + bot.giveUpSeconds + 0.2);
    EXPECT_LT(stick().y, 0.0f) << "still chasing the one it cannot reach";
    // Later it tries the first one again.
    bot.steer(w, 1.0 + bot.giveUpSeconds + bot.ignoreSeconds + 0.5);
    EXPECT_GT(stick().y, 0.0f);
}

TEST_F(AutoplayLevel, NobodyToChaseWandersAndNoCarLetsGoOfTheStick) {
    car->transform().setPosition({5, 0, 0});
    bot.steer(w, 1.0);
    EXPECT_EQ(bot.goal(), Autoplay::Goal::Wander);
    EXPECT_NEAR(len(stick()), 1.0f, 1e-4f);

    car->setTag("Untagged");
    bot.steer(w, 1.1);
    EXPECT_EQ(bot.goal(), Autoplay::Goal::None);
    EXPECT_FALSE(Input::instance().scriptedStick().has_value());
}

TEST_F(AutoplayLevel, WithAShortTrainItRamsARivalsTrailerWithinReach) {
    train->enemyNames = {"William", "Ashley"};
    person("Near", {0, 0, 3});
    GameObject& mine = person("Mine", {0, 0, 2});
    mine.setTag("PlayerTrailer");  // its own train is never a target
    GameObject& loose = person("Loose", {-2, 0, 0});
    loose.setTag("DefaultTrailer");
    GameObject& far = person("Far", {-30, 0, 0});
    far.setTag("AshleyTrailer");
    GameObject& near = person("Rival", {3, 0, 4});
    near.setTag("WilliamTrailer");
    bot.steer(w, 1.0);
    EXPECT_EQ(bot.goal(), Autoplay::Goal::Ram);
    EXPECT_NEAR(stick().x, 0.6f, 1e-4f);
    EXPECT_NEAR(stick().y, 0.8f, 1e-4f);

    // Beyond its reach, or with a long train of its own, it goes on collecting.
    near.transform().setPosition({0, 0, bot.rammingReach + 1});
    bot.steer(w, 1.1);
    EXPECT_EQ(bot.goal(), Autoplay::Goal::Person);
    near.transform().setPosition({3, 0, 4});
    for (int i = 0; i < bot.rammingBelow; ++i) train->Passengers.add(w.create("R" + std::to_string(i)).ref());
    bot.steer(w, 1.2);
    EXPECT_NE(bot.goal(), Autoplay::Goal::Ram);
}
