// The garage as the program runs it, on a store prepared through the store itself: buying
// with exactly the price and with one less, choosing a car, the chosen body on the player's
// car and its trailers in "Level 1", and the way from a level to the garage and back.
#include <algorithm>
#include <map>

#include "platform/store/store.h"
#include "scenarios/program_run.h"

namespace {

using namespace scenario;

constexpr int kRoster = 8;

// A roster car's price, from the shipped scene itself.
int priceOf(int id) {
    const json scene = readJson(fs::path(CONVOY_SOURCE_DIR) / "assets/scenes/Car Select.json");
    for (const json& o : scene["objects"])
        for (const json& c : o.value("components", json::array()))
            if (c["type"] == "Car" && c["fields"].value("_carID", 0) == id) return c["fields"]["_carPrice"];
    return -1;
}

// The objects of a dump whose path starts with `prefix`, by path.
std::map<std::string, json> objectsUnder(const json& dump, const std::string& prefix) {
    std::map<std::string, json> out;
    for (const json& o : dump["objects"]) {
        const std::string path = o["path"];
        if (path.rfind(prefix, 0) == 0) out[path] = o;
    }
    return out;
}

class GarageRun : public ProgramRun {
protected:
    void prepare(int32_t money, std::vector<std::pair<std::string, int32_t>> ints) {
        fs::create_directories(data());
        auto store = convoy::Store::open(data() / "progress.sqlite");
        store->setInt("AvailableMoney", money);
        store->setString("MarketLevel", "Level 1");
        for (auto& [k, v] : ints) store->setInt(k, v);
    }
    json garage(const std::vector<json>& calls, const std::string& name) {
        writeLines(dir / (name + ".jsonl"), calls);
        EXPECT_EQ(run("--scene 'Car Select' --seconds 0.5 --input " + name + ".jsonl --dump " + name + ".json"), 0)
            << err();
        return readJson(dir / (name + ".json"));
    }
};

TEST_F(GarageRun, BuyingCarOneTakesExactlyItsPrice) {
    const int price = priceOf(1);
    ASSERT_GT(price, 0);
    struct Case {
        const char* name;
        int money;
        bool bought;
    };
    for (const Case& c : {Case{"exactly the price", price, true}, Case{"one short", price - 1, false}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data());
        prepare(c.money, {{"CarLocks1", 1}});
        const json dump = garage({{{"t", 0.2}, {"call", "SelectionUI.TakeACar"}, {"arg", 1}}}, "buy");
        const json& store = dump["store"];
        EXPECT_EQ(store["AvailableMoney"], c.bought ? 0 : c.money);
        EXPECT_EQ(store.contains("Car1"), c.bought);
        if (c.bought) EXPECT_EQ(store["Car1"], 1);
    }
}

// A press in the first frame comes before the cars have read their flags from the store: a
// car bought on an earlier run must still cost nothing, and one not bought its price.
TEST_F(GarageRun, APressInTheFirstFrameNeverChargesACarBoughtBefore) {
    const int price1 = priceOf(1), price2 = priceOf(2);
    ASSERT_GT(price1, 0);
    fs::remove_all(data());
    prepare(1000, {{"CarLocks1", 1}, {"Car1", 1}});
    const json dump = garage({{{"t", 0}, {"call", "SelectionUI.TakeACar"}, {"arg", 1}},
                              {{"t", 0}, {"call", "SelectionUI.TakeACar"}, {"arg", 2}},
                              {{"t", 0.2}, {"call", "SelectionUI.TakeACar"}, {"arg", 1}}},
                             "early");
    const json& store = dump["store"];
    EXPECT_EQ(store["AvailableMoney"], 1000 - price2);
    EXPECT_EQ(store["Car1"], 1);
    EXPECT_EQ(store["Car2"], 1);
    EXPECT_NE(price1, price2);
}

TEST_F(GarageRun, ChosenCarDrivesLevelOneWithItsTrailers) {
    const int price = priceOf(1);
    prepare(price, {{"CarLocks1", 1}});
    const json chosen = garage({{{"t", 0.1}, {"call", "SelectionUI.TakeACar"}, {"arg", 1}},
                                {{"t", 0.2}, {"call", "SelectionUI.SelectACar"}, {"arg", 1}}},
                               "choose");
    EXPECT_EQ(chosen["store"]["Car1Selected"], 1);
    for (int i = 0; i < kRoster; ++i)
        if (i != 1) EXPECT_EQ(chosen["store"]["Car" + std::to_string(i) + "Selected"], 0) << i;

    // Played for a while by the bot, so that the train has trailers.
    writeLines(dir / "start.jsonl", {{{"t", 0.5}, {"call", "UIManager.IsPlayingTrue"}}});
    ASSERT_EQ(run("--scene 'Level 1' --autoplay --input start.jsonl --seconds 25 --dump level.json"), 0) << err();
    const json level = readJson(dir / "level.json");
    const auto bodies = objectsUnder(level, "PlayerCar/Models/");
    std::vector<std::string> shown;
    for (auto& [path, o] : bodies)
        if (std::count(path.begin(), path.end(), '/') == 2 && o["active"] == true) shown.push_back(o["name"]);
    EXPECT_EQ(shown, std::vector<std::string>{"Pickup"});  // the roster's car 1

    // Every trailer shows body 1 and only it.
    int trailers = 0;
    for (const json& o : level["objects"]) {
        if (o["name"] != "Trailer(Clone)") continue;
        ++trailers;
        const std::string visual = o["path"].get<std::string>() + "/Visual/";
        int bodies = 0;
        for (auto& [path, body] : objectsUnder(level, visual + "Body")) {
            if (path != visual + body["name"].get<std::string>()) continue;  // the bodies themselves
            ++bodies;
            EXPECT_EQ(body["active"], body["name"] == "Body1") << path;
        }
        EXPECT_EQ(bodies, kRoster) << visual;
    }
    EXPECT_GT(trailers, 0) << "the bot picked nobody up";

    // Every other level, and the tutorial, dresses the player's car the same way.
    for (const char* scene : {"Level 2", "Level 6", "Level 10", "Tutorial Level"}) {
        SCOPED_TRACE(scene);
        ASSERT_EQ(run(std::string("--scene '") + scene + "' --seconds 0.2 --dump other.json"), 0) << err();
        const json other = readJson(dir / "other.json");
        std::vector<std::string> bodies;
        for (auto& [path, o] : objectsUnder(other, "PlayerCar/Models/"))
            if (std::count(path.begin(), path.end(), '/') == 2 && o["active"] == true) bodies.push_back(o["name"]);
        EXPECT_EQ(bodies, std::vector<std::string>{"Pickup"});
    }
}

TEST_F(GarageRun, FromALevelsEndScreenToTheGarageAndBackThroughTheLoadingScreen) {
    prepare(0, {{"CurrentLevel", 1}});
    // The level played to its end by the bot; then the end screen's garage control and, in
    // the garage, the back control. A tap on a control not shown yet misses.
    std::vector<json> in = {{{"t", 0.5}, {"call", "UIManager.IsPlayingTrue"}}};
    for (double t = 20; t < 170; t += 1.0) {
        in.push_back({{"t", t}, {"tap", "GarageButton"}});
        in.push_back({{"t", t + 0.5}, {"tap", "BackButton"}});
    }
    writeLines(dir / "trip.jsonl", in);
    ASSERT_EQ(run("--scene 'Level 1' --autoplay --input trip.jsonl --seconds 175 --trace t.jsonl --dump d.json"), 0)
        << err();
    std::vector<std::string> loads;
    double ended = -1, garage = -1, back = -1;
    for (const json& line : readLines(dir / "t.jsonl")) {
        if (line["type"] == "level.end" && ended < 0) ended = line["frame"];
        if (line["type"] != "scene.load") continue;
        loads.push_back(line["name"]);
        if (line["name"] == "Car Select") garage = line["frame"];
        if (line["name"] == "Level 1" && garage >= 0) back = line["frame"];
    }
    ASSERT_EQ(loads, (std::vector<std::string>{"Level 1", "Car Select", "Level 1"}));
    EXPECT_GT(garage, ended);
    EXPECT_GT(back, garage);
    const json dump = readJson(dir / "d.json");
    EXPECT_EQ(dump["scene"], "Level 1");
    EXPECT_EQ(dump["store"]["CurrentLevel"], 1);  // going to the garage keeps the level
    EXPECT_EQ(dump["store"]["MarketLevel"], "Level 1");
    EXPECT_GT(dump["store"]["AvailableMoney"].get<int>(), 0);  // the garage control also took the reward
}

}  // namespace
