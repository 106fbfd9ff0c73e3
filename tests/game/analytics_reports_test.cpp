// The game's analytics reports: the game manager's level start and finish, the start-up
// component's "World1" and the scene loader's start of the service, as a sink receives them.
#include <gtest/gtest.h>

#include "game/fixtures.h"
#include "game/game_manager.h"
#include "game/scene_loader.h"
#include "game/sdk_init.h"
#include "platform/services/analytics.h"
#include "train/player_actions.h"

using namespace convoy;
using namespace game;
using gametest::FreshStore;

namespace {

// Keeps each report as its JSON line, without the clock.
class RecordingSink : public analytics::Sink {
public:
    // The sink keeps a reference to the caller's vector and appends to it, so the vector must
    // outlive the front that owns the sink.
    explicit RecordingSink(std::vector<std::string>& out) : out_(out) {}
    void write(const analytics::Report& r) override {
        // The report arrives as const, so the time is zeroed on a copy. That makes the lines
        // repeatable, and it is why the expected strings below contain "t":0.
        analytics::Report copy = r;
        copy.t = 0;
        std::string line;
        analytics::appendJson(line, copy);
        out_.push_back(line);
    }

private:
    std::vector<std::string>& out_;
};

// Member order matters here. The vector is declared before the front, so it is destroyed after it
// and the sink's reference stays valid to the end. Both the sink and the global current pointer
// hold addresses inside this object, so it must stay where it was built.
struct Recorded {
    std::vector<std::string> lines;
    analytics::Analytics front;
    Recorded() {
        front.addSink(std::make_unique<RecordingSink>(lines));
        analytics::Analytics::setCurrent(&front);
    }
    // The global pointer is cleared before the members go, so nothing can reach a dead front
    // through it.
    ~Recorded() { analytics::Analytics::setCurrent(nullptr); }
};

const std::string kInit = R"({"t":0,"service":"progression","op":"init"})";
std::string start(const char* name) {
    return std::string(R"({"t":0,"service":"progression","op":"progress","status":"start","name":")") + name + "\"}";
}
std::string complete(const char* name, int score) {
    return std::string(R"({"t":0,"service":"progression","op":"progress","status":"complete","name":")") + name +
           "\",\"score\":" + std::to_string(score) + "}";
}
std::string event(const char* name) {
    return std::string(R"({"t":0,"service":"events","op":"event","name":")") + name + "\"}";
}
const std::string kFlush = R"({"t":0,"service":"events","op":"flush"})";

// The player actions go on the car that addCars returns, the one tagged "Player". The tests then
// reach both components through their static instance pointers.
void buildLevel(World& w) {
    GameObject& car = gametest::addCars(w);
    car.addComponent<PlayerActions>();
    w.create("GameManager").addComponent<GameManager>();
}

}  // namespace

TEST(LevelReports, EachLevelSceneSendsOneStartPairAndOneFinishPair) {
    struct Case {
        const char* scene;
        const char* reported;  // the progression name
        bool finishes;
    };
    const Case cases[] = {{"Level 4", "Level 4", true},
                          {"Level 10", "Level 10", true},
                          {"Tutorial Level", "Level 1", true},
                          {"Car Select", "Level 1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        FreshStore fs;
        Recorded rec;
        World w;
        w.registerScene(c.scene, [](World& w) { buildLevel(w); });
        ASSERT_TRUE(w.loadScene(c.scene));
        EXPECT_TRUE(rec.lines.empty());  // nothing before the first activation
        w.frame(0.02f);
        EXPECT_EQ(rec.lines, (std::vector<std::string>{start(c.reported), event("level_start"), kFlush}));
        rec.lines.clear();
        for (int i = 0; i < 10; ++i) w.frame(0.02f);
        EXPECT_TRUE(rec.lines.empty());

        GameManager& gm = *GameManager::instance;
        PlayerActions::instance->score = 9;  // the train writes it into the manager each frame
        gm.setIsEndOfLevel(true);
        w.frame(0.02f);
        if (c.finishes) {
            EXPECT_EQ(rec.lines, (std::vector<std::string>{complete(c.reported, 9), event("level_finish"), kFlush}));
            EXPECT_TRUE(gm.L_endEvents);
        } else {
            EXPECT_TRUE(rec.lines.empty());
        }
        // A later score change is not reported: the finish went out once.
        rec.lines.clear();
        PlayerActions::instance->score = 12;
        for (int i = 0; i < 10; ++i) w.frame(0.02f);
        EXPECT_TRUE(rec.lines.empty());
    }
}

TEST(LevelReports, AFreshSceneReportsItsOwnFinishAgain) {
    FreshStore fs;
    Recorded rec;
    World w;
    w.registerScene("Level 2", [](World& w) { buildLevel(w); });
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(w.loadScene("Level 2"));
        w.frame(0.02f);
        PlayerActions::instance->score = round + 3;
        GameManager::instance->setIsEndOfLevel(true);
        w.frame(0.02f);
    }
    EXPECT_EQ(std::count(rec.lines.begin(), rec.lines.end(), complete("Level 2", 3)), 1);
    EXPECT_EQ(std::count(rec.lines.begin(), rec.lines.end(), complete("Level 2", 4)), 1);
    EXPECT_EQ(std::count(rec.lines.begin(), rec.lines.end(), start("Level 2")), 2);
}

TEST(StartUpReports, World1TwoSecondsAfterTheFirstActivationAcrossASceneLoad) {
    FreshStore fs;
    Recorded rec;
    World w;
    // The component is created in the menu scene only. The second scene holds just a marker, so a
    // later "World1" can come only from the object carried over.
    w.registerScene("Menu Scene", [](World& w) { w.create("SDKinit").addComponent<SDKinit>(); });
    w.registerScene("Other", [](World& w) { w.create("Marker"); });
    ASSERT_TRUE(w.loadScene("Menu Scene"));
    EXPECT_TRUE(rec.lines.empty());
    w.frame(0.1f);  // first activation
    EXPECT_EQ(rec.lines, std::vector<std::string>{kInit});
    for (int i = 0; i < 10; ++i) w.frame(0.1f);  // 1.0 s later, the scene changes under it
    ASSERT_TRUE(w.loadScene("Other"));
    // Time is counted from the first activation: 10 frames before the scene change and 9 after it
    // make 19 x 0.1 = 1.9 s, just short of the two seconds.
    for (int i = 0; i < 9; ++i) w.frame(0.1f);
    EXPECT_EQ(rec.lines.size(), 1u);  // 1.9 s
    // Two frames bring the total to 2.1 s. The extra one leaves room for rounding when 0.1f is
    // added up twenty times.
    w.frame(0.1f);
    w.frame(0.1f);
    EXPECT_EQ(rec.lines, (std::vector<std::string>{kInit, start("World1")}));
    // The object is still found although its scene was replaced, so it survives scene loads and
    // its wait goes on across them.
    ASSERT_NE(w.find("SDKinit"), nullptr);
    // Five more seconds add no line, so the delayed report is sent once and does not repeat.
    for (int i = 0; i < 50; ++i) w.frame(0.1f);
    EXPECT_EQ(rec.lines.size(), 2u);
}

TEST(StartUpReports, TheSceneLoaderStartsTheServiceWhenCreated) {
    FreshStore fs;
    Recorded rec;
    World w;
    w.registerScene("Car Select", [](World& w) { w.create("SceneLoader").addComponent<SceneLoader>(); });
    ASSERT_TRUE(w.loadScene("Car Select"));
    // No frame has run yet. The scene loader sends the start of the service during loadScene
    // itself, while the start-up component in the test above waits for its first frame.
    EXPECT_EQ(rec.lines, std::vector<std::string>{kInit});
}
