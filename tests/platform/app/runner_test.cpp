#include "app_fixture.h"

#include <algorithm>

#include "platform/app/dump.h"
#include "platform/app/frontend.h"
#include "support/node_skip.h"

using namespace apptest;
using convoy::app::Runner;

namespace {

// The order here must match the name list given in `describe`: `Angry` has the value 1 and is
// dumped as the second name.
enum class Mood : int32_t { Calm, Angry };

// One field of every kind the tables know.
struct Holder : Component {
    // The dump test compares most of these defaults literally, since `dumpScene` sets only the
    // references, the binding `onTap` and the lists. Changing a value here means changing the
    // expectation too.
    bool flag = true;
    int32_t count = 3;
    float speed = 1.5f;
    // The inner quotes make the dump escape them; written raw they would end the JSON string early
    // and the parse in the test would fail.
    std::string label = "say \"hi\"";
    convoy::Vec2 size{1, 2};
    convoy::Vec3 offset{1, 2, 3};
    convoy::Quat turn = convoy::Quat::fromEuler({0, 90, 0});
    convoy::Color tint{1, 0, 0, 0.5f};
    convoy::Ref<GameObject> target;
    convoy::Ref<Probe> probe;
    convoy::TemplateRef prefab;
    convoy::Binding onTap;
    // Left unset on purpose, to pin that an empty binding is dumped as null and not as an object
    // with empty names.
    convoy::Binding nothing;
    Mood mood = Mood::Angry;
    convoy::List<int32_t> numbers;
    convoy::List<convoy::Ref<GameObject>> targets;

    // The order of these calls is the order of the keys in the dumped text. The dump test searches
    // for `flag`, `count`, `speed` and `label` side by side, so a field put between them breaks
    // it.
    static void describe(TypeBuilder<Holder>& t) {
        t.name("Holder")
            .field("flag", &Holder::flag)
            .field("count", &Holder::count)
            .field("speed", &Holder::speed)
            .field("label", &Holder::label)
            .field("size", &Holder::size)
            .field("offset", &Holder::offset)
            .field("turn", &Holder::turn)
            .field("tint", &Holder::tint)
            .field("target", &Holder::target)
            .field("probe", &Holder::probe)
            .field("prefab", &Holder::prefab)
            .field("onTap", &Holder::onTap)
            .field("nothing", &Holder::nothing)
            .field("mood", &Holder::mood, {"Calm", "Angry"})
            .field("numbers", &Holder::numbers)
            .field("targets", &Holder::targets);
    }
};

// Builds the tree Base, Arm, Hand plus a lone Last, with cases that need special care in a dump:
// an inactive object, a destroyed one, a template, and references to each of these. Only the four
// living scene objects may appear in the object list.
void dumpScene(World& w) {
    GameObject& base = w.create("Base");
    base.setTag("Player");
    base.transform().setLocalPosition({1, 2, 3});
    GameObject& arm = w.create("Arm", &base);
    // Local to Base, which stands at (1, 2, 3), so the dump has to show the world position (1, 3,
    // 3) for Arm.
    arm.transform().setLocalPosition({0, 1, 0});
    Probe& probe = arm.addComponent<Probe>();
    GameObject& hand = w.create("Hand", &arm);
    hand.setActive(false);
    GameObject& gone = w.create("Gone");
    // The reference is taken while the object still lives, then the object is destroyed, which
    // leaves a reference to nothing. It goes into `targets` below and must come out as null,
    // keeping its place in the list.
    const convoy::Ref<GameObject> goneRef = gone.ref();
    w.destroyImmediate(gone);
    // A template is not part of the scene: it is missing from the dumped objects and shows up only
    // by name, through the `prefab` field.
    GameObject& trailer = w.createTemplate("Trailer");

    Holder& h = base.addComponent<Holder>();
    h.target = hand.ref();
    h.probe = convoy::Ref<Probe>(probe);
    h.prefab = convoy::TemplateRef{trailer.ref(), "Trailer"};
    h.onTap = convoy::Binding{"UIManager", "LoadScene", std::string("Car Select")};
    h.numbers.add(4);
    h.numbers.add(-5);
    h.targets.add(arm.ref());
    h.targets.add(goneRef);
    base.addComponent<Probe>().value = 9;  // a second Probe on one object
    w.create("Last");
}

}  // namespace

TEST_F(AppTest, DumpShowsObjectsInSceneOrderWithTheirFieldsAndTheStore) {
    convoy::TypeRegistry::instance().add<Holder>();
    auto o = headless(0.1);
    o.dump = dir / "dump.json";
    o.input = script(R"({"t":0,"call":"Probe.Save"})");
    auto r = runScene(o, dumpScene);
    ASSERT_TRUE(r);
    const auto d = nlohmann::json::parse(readFile(dir / "dump.json"));
    EXPECT_EQ(d["scene"], "Fixture");
    EXPECT_EQ(d["frame"], 2);
    EXPECT_NEAR(d["time"].get<double>(), 0.1, 1e-6);
    EXPECT_EQ(d["store"], (nlohmann::json{{"Name", "Ann"}, {"Score", 5}}));

    const auto& objects = d["objects"];
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0]["path"], "Base");
    EXPECT_EQ(objects[1]["path"], "Base/Arm");
    EXPECT_EQ(objects[2]["path"], "Base/Arm/Hand");
    EXPECT_EQ(objects[3]["path"], "Last");
    EXPECT_EQ(objects[0]["tag"], "Player");
    EXPECT_EQ(objects[1]["name"], "Arm");
    EXPECT_EQ(objects[1]["position"], (nlohmann::json{1, 3, 3}));
    EXPECT_EQ(objects[2]["active"], false);
    EXPECT_EQ(objects[2]["activeInHierarchy"], false);
    EXPECT_EQ(objects[1]["active"], true);
    EXPECT_EQ(objects[2]["components"], nlohmann::json::object());

    const auto& h = objects[0]["components"]["Holder"];
    EXPECT_EQ(h["flag"], true);
    EXPECT_EQ(h["count"], 3);
    EXPECT_EQ(h["speed"], 1.5);
    EXPECT_EQ(h["label"], "say \"hi\"");
    EXPECT_EQ(h["size"], (nlohmann::json{1, 2}));
    EXPECT_EQ(h["offset"], (nlohmann::json{1, 2, 3}));
    ASSERT_EQ(h["turn"].size(), 3u);
    EXPECT_NEAR(h["turn"][1].get<double>(), 90.0, 1e-3);
    EXPECT_EQ(h["tint"], (nlohmann::json{1, 0, 0, 0.5}));
    EXPECT_EQ(h["target"], "Base/Arm/Hand");
    EXPECT_EQ(h["probe"], (nlohmann::json{{"path", "Base/Arm"}, {"component", "Probe"}}));
    EXPECT_EQ(h["prefab"], "Trailer");
    EXPECT_EQ(h["onTap"], (nlohmann::json{{"call", "UIManager.LoadScene"}, {"arg", "Car Select"}}));
    EXPECT_TRUE(h["nothing"].is_null());
    EXPECT_EQ(h["mood"], "Angry");
    EXPECT_EQ(h["numbers"], (nlohmann::json{4, -5}));
    EXPECT_EQ(h["targets"], (nlohmann::json{"Base/Arm", nullptr}));

    // Field-table order, and a second component of a type gets its own key.
    std::vector<std::string> keys;
    for (auto it = objects[0]["components"].begin(); it != objects[0]["components"].end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"Holder", "Probe"}));  // nlohmann sorts keys; see the raw text below
    EXPECT_EQ(objects[0]["components"]["Probe"]["value"], 9);
    EXPECT_EQ(objects[1]["components"]["Probe"]["value"], 0);
    const std::string text = readFile(dir / "dump.json");
    EXPECT_NE(text.find("\"flag\":true,\"count\":3,\"speed\":1.5,\"label\""), std::string::npos);
    EXPECT_NE(text.find("\"components\":{\"Holder\":"), std::string::npos);
}

// Calls `dumpJson` on a bare world, with no runner and no file. The first component of a type
// keeps the plain name and later ones get a number starting at 2, so three probes become `Probe`,
// `Probe#2` and `Probe#3` and none overwrites another in the JSON object.
TEST_F(AppTest, DumpKeysRepeatedComponentTypesByCount) {
    World w;
    w.registerScene("Twice", [](World& w) {
        GameObject& o = w.create("O");
        o.addComponent<Probe>().value = 1;
        o.addComponent<Probe>().value = 2;
        o.addComponent<Probe>().value = 3;
    });
    ASSERT_TRUE(w.loadScene("Twice"));
    auto store = convoy::Store::inMemory();
    const auto d = nlohmann::json::parse(convoy::app::dumpJson(w, *store));
    const auto& c = d["objects"][0]["components"];
    EXPECT_EQ(c["Probe"]["value"], 1);
    EXPECT_EQ(c["Probe#2"]["value"], 2);
    EXPECT_EQ(c["Probe#3"]["value"], 3);
    // A store with no keys is an empty object, not null, so a reader of the dump can treat both
    // cases alike.
    EXPECT_EQ(d["store"], nlohmann::json::object());
}

// One call saves two keys at time 0 and another erases at 0.1 s. The trace must list the writes in
// the order they were made, Score before Name, unlike the dump check above, where key order
// doesn't count.
TEST_F(AppTest, StoreWritesAndErasesAreTracedAndKeptInTheDataDir) {
    auto o = headless(0.2);
    o.input = script(R"({"t":0,"call":"Probe.Save"}
{"t":0.1,"call":"Probe.Wipe"}
)");
    auto r = runScene(o, [](World& w) { w.create("Probe").addComponent<Probe>(); });
    ASSERT_TRUE(r);
    auto lines = trace();
    auto sets = ofType(lines, "store.set");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0]["key"], "Score");
    EXPECT_EQ(sets[0]["value"], 5);
    EXPECT_EQ(sets[1]["key"], "Name");
    EXPECT_EQ(sets[1]["value"], "Ann");
    EXPECT_EQ(sets[0]["scene"], "Fixture");
    auto erases = ofType(lines, "store.erase");
    ASSERT_EQ(erases.size(), 1u);
    // 0.1 s divided by 0.05 s per frame is 2, and frames count from 0, so this is the third frame
    // played.
    EXPECT_EQ(erases[0]["frame"], 2);
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "progress.sqlite"));
    // Holds while the runner is alive: the process-wide current store is the very object the
    // runner owns, not a second one on the same file.
    EXPECT_EQ(&convoy::Store::current(), &r->store());
}

TEST_F(AppTest, StoreKeepsWhatWasWrittenForTheNextRun) {
    auto o = headless(0.05);
    o.input = script(R"({"t":0,"call":"Probe.Save"})");
    auto scene = [](World& w) { w.create("Probe").addComponent<Probe>(); };
    // The returned runner is a temporary and dies at the end of this statement, which frees the
    // data folder for the second run.
    ASSERT_TRUE(runScene(o, scene));
    // Without a script the second run saves nothing, so the 5 read below can have come only from
    // the file.
    o.input.clear();
    auto r = runScene(o, scene);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->store().getInt("Score"), 5);
}

// Plants plain text where the database belongs. The run must still start, warn, and keep the old
// file under a name containing "corrupt" instead of deleting it.
TEST_F(AppTest, ABadStoreFileIsSetAsideWithAWarning) {
    std::filesystem::create_directories(dir / "data");
    // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
    // before the runner opens the file.
    std::ofstream(dir / "data" / "progress.sqlite") << "this is not a database, not even close to one";
    convoy::log::startCapture();
    auto r = runScene(headless(0.05), [](World& w) { w.create("Probe").addComponent<Probe>(); });
    const std::string said = convoy::log::stopCapture();
    ASSERT_TRUE(r);
    EXPECT_NE(said.find("warning: "), std::string::npos) << said;
    int asides = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "data"))
        asides += e.path().filename().string().find("corrupt") != std::string::npos;
    EXPECT_EQ(asides, 1);
}

TEST_F(AppTest, SceneLoadIsTraced) {
    auto r = runScene(headless(0.05), [](World& w) { w.create("Probe").addComponent<Probe>(); });
    ASSERT_TRUE(r);
    auto loads = ofType(trace(), "scene.load");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0]["name"], "Fixture");
    EXPECT_EQ(loads[0]["scene"], "Fixture");
    EXPECT_EQ(loads[0]["t"], 0);
}

// The callback offers only "Fixture", so the start scene asked for can't be found. `start` must
// return false with the quoted name in the message.
TEST_F(AppTest, UnknownStartSceneIsAnError) {
    auto o = headless(1);
    o.scene = "Nowhere";
    Runner r(o);
    std::string error;
    EXPECT_FALSE(r.start(error, [](World& w) { w.registerScene("Fixture", [](World&) {}); }));
    EXPECT_EQ(error, "unknown scene \"Nowhere\"");
}

// Compares whole trace files byte for byte. `Roller` makes the trace depend on the seed, and the
// scripted call and key press bring input into it; without the rolls, seeds 7 and 8 could give
// equal files.
TEST_F(AppTest, SameSeedAndInputGiveTheSameTraceAndAnotherSeedDiffers) {
    auto scene = [](World& w) {
        w.create("Roller").addComponent<Roller>();
        w.create("Probe").addComponent<Probe>();
    };
    // Each run gets its own trace file name, since a shared one would be overwritten before the
    // comparison.
    auto runWith = [&](uint64_t seed, const std::string& traceName) {
        auto o = headless(1.0);
        o.seed = seed;
        o.trace = dir / traceName;
        o.input = script(R"({"t":0.2,"call":"Probe.Save"}
{"t":0.5,"press":"D"}
)");
        EXPECT_TRUE(runScene(o, scene));
        return readFile(dir / traceName);
    };
    const std::string a = runWith(7, "a.jsonl");
    const std::string b = runWith(7, "b.jsonl");
    const std::string c = runWith(8, "c.jsonl");
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // 1.0 s at 0.05 s per frame is 20 frames with one roll each. This also shows that the equal
    // files hold a full run.
    EXPECT_EQ(ofType(readTrace(dir / "a.jsonl"), "roll").size(), 20u);
}

TEST_F(AppTest, SecondsBoundCountsRunTime) {
    auto o = headless(0.7);
    o.frameDt = 0.07;  // not exact in float: the run still stops on the tenth frame
    auto r = runScene(o, [](World& w) { w.create("Probe").addComponent<Probe>(); });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->world().frameCount(), 10u);
    r.reset();  // a data folder serves one runner at a time
    // A bound of zero is a valid run that starts and ends without playing a frame, so the bound
    // has to be tested before the first frame.
    auto zero = runScene(headless(0), [](World& w) { w.create("Probe").addComponent<Probe>(); });
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->world().frameCount(), 0u);
}

// The level ends at 1.0 s, which is frame 10 at 0.1 s each. Counting from 0, finishing that frame
// makes 11 frames played.
TEST_F(AppTest, UntilLevelEndStopsOnTheFrameAfterTheEndPlusGrace) {
    auto o = headless(0);
    // A bound of zero seconds would stop the run at once; resetting it leaves the level end as the
    // reason to stop.
    o.seconds.reset();
    o.untilLevelEnd = true;
    o.frameDt = 0.1;
    auto scene = [](World& w) { w.create("Ender").addComponent<Ender>().at = 1.0f; };
    auto r = runScene(o, scene);
    ASSERT_TRUE(r);
    auto ends = ofType(trace(), "level.end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]["by"], "Ender");
    const uint64_t endFrame = ends[0]["frame"];
    EXPECT_EQ(endFrame, 10u);
    EXPECT_EQ(r->world().frameCount(), endFrame + 1);
    EXPECT_FALSE(r->stoppedAtCap());
    r.reset();  // a data folder serves one runner at a time

    o.grace = 0.5;
    auto g = runScene(o, scene);
    ASSERT_TRUE(g);
    // The grace runs from the end at 1.0 s to 1.5 s, which is 15 frames of 0.1 s. The frame in
    // which the level ended counts as part of it, so the total is 10 + 5 and not 11 + 5.
    EXPECT_EQ(g->world().frameCount(), endFrame + 5);
}

// With both bounds set, the earlier one wins: five frames of 0.1 s reach 0.5 s, well before the
// end at 1.0 s, so no level end is traced.
TEST_F(AppTest, SecondsStopARunBeforeTheLevelEnds) {
    auto o = headless(0.5);
    o.untilLevelEnd = true;
    o.frameDt = 0.1;
    auto r = runScene(o, [](World& w) { w.create("Ender").addComponent<Ender>().at = 1.0f; });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->world().frameCount(), 5u);
    EXPECT_TRUE(ofType(trace(), "level.end").empty());
}

TEST_F(AppTest, HeadlessRunWithoutBoundStopsAtTheCap) {
    auto o = headless(0);
    o.seconds.reset();
    o.frameDt = 0.25;
    o.trace.clear();
    convoy::log::startCapture();
    auto r = runScene(o, [](World& w) { w.create("Probe").addComponent<Probe>(); });
    const std::string said = convoy::log::stopCapture();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->stoppedAtCap());
    EXPECT_EQ(r->world().frameCount(), 2400u);
    EXPECT_NEAR(r->runSeconds(), convoy::app::kLevelEndCapSeconds, 1e-6);
    EXPECT_NE(said.find("did not end"), std::string::npos) << said;
}

namespace {
// Stand-in for the game's bot: counts the frames it was asked to steer.
struct CountingDriver : convoy::app::AutoplayDriver {
    int* steers;
    double* lastRunSeconds;
    CountingDriver(int* s, double* t) : steers(s), lastRunSeconds(t) {}
    void steer(World&, double runSeconds) override {
        ++*steers;
        *lastRunSeconds = runSeconds;
    }
};
}  // namespace

TEST_F(AppTest, AutoplaySteersEveryFrameThroughTheDriverTheProgramSet) {
    int steers = 0, made = 0;
    double last = -1;
    convoy::app::setAutoplayDriverFactory([&] {
        ++made;
        return std::make_unique<CountingDriver>(&steers, &last);
    });
    auto o = headless(0.25);
    o.autoplay = true;
    auto r = runScene(o, [](World& w) { w.create("Probe").addComponent<Probe>(); });
    ASSERT_TRUE(r);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(uint64_t(steers), r->world().frameCount());
    EXPECT_GT(steers, 1);
    EXPECT_NEAR(last, r->runSeconds(), 0.05 + 1e-9);
}

TEST_F(AppTest, AutoplayWithoutADriverIsRefusedAndWithoutTheFlagNoneIsMade) {
    {
        auto o = headless(0.05);
        o.autoplay = true;
        convoy::app::Runner refused(o);  // holds the data folder until it goes
        std::string error;
        EXPECT_FALSE(refused.start(error, [](World& w) { w.registerScene("Fixture", [](World&) {}); }));
        EXPECT_EQ(error, "--autoplay: this program has no bot");
    }

    int made = 0;
    convoy::app::setAutoplayDriverFactory([&] {
        ++made;
        return std::unique_ptr<convoy::app::AutoplayDriver>{};
    });
    auto r = runScene(headless(0.05), [](World& w) { w.create("Probe").addComponent<Probe>(); });
    ASSERT_TRUE(r);
    EXPECT_EQ(made, 0);
}

TEST_F(AppTest, RunInfoTellsTheLibrariesHowTheRunGoes) {
    int steers = 0;
    double last = 0;
    convoy::app::setAutoplayDriverFactory([&] { return std::make_unique<CountingDriver>(&steers, &last); });
    auto o = headless(0.05);
    o.autoplay = true;
    auto r = runScene(o, [](World& w) { w.create("Probe").addComponent<Probe>(); });
    ASSERT_TRUE(r);
    EXPECT_TRUE(convoy::app::runInfo().headless);
    EXPECT_TRUE(convoy::app::runInfo().autoplay);
    EXPECT_EQ(convoy::app::runInfo().dataDir, dir / "data");
    EXPECT_EQ(convoy::app::runInfo().assets, dir / "assets");
    EXPECT_FALSE(convoy::app::runInfo().framesDrawn);  // headless, and no picture to write
}

// The component reports the same figure on every frame, so its median and its 95th percentile must
// both be 12. The frame times themselves vary from machine to machine, so only their labels are
// checked.
TEST_F(AppTest, StatsReportFrameFiguresAndLibraryFigures) {
    struct Counter : Component {
        void onFrame() override { convoy::app::reportFrameStat("draw calls", 12); }
    };
    auto o = headless(0.5);
    o.stats = true;
    auto r = runScene(o, [](World& w) { w.create("C").addComponent<Counter>(); });
    ASSERT_TRUE(r);
    const std::string s = r->statsText();
    // `rfind` with position 0 can match only at the start of the text, so this is a "begins with"
    // test.
    EXPECT_EQ(s.rfind("frames: 10\nframe ms: median ", 0), 0u) << s;
    EXPECT_NE(s.find(", p95 "), std::string::npos);
    EXPECT_NE(s.find("draw calls: median 12.000, p95 12.000\n"), std::string::npos) << s;
}

namespace {
// A window stand-in: holds D on the first frame, closes after the third (by default).
struct FakeWindow : convoy::app::Frontend {
    // The counters belong to the test, not to the window, because the runner owns the window and
    // the test reads them from outside.
    int* pumps;
    int* swaps;
    int quitAfter;
    explicit FakeWindow(int* p, int* s, int quitAfter = 3) : pumps(p), swaps(s), quitAfter(quitAfter) {}
    bool pumpEvents() override {
        ++*pumps;
        // Only a window with the default of 3 touches the key: down on the first pump and up on
        // later ones, giving a press in frame 0 and a release in frame 1. Any other `quitAfter`
        // leaves the input to the script.
        if (quitAfter == 3) convoy::Input::instance().setKey(convoy::Key::D, *pumps == 1);
        // Returns false on the pump that reaches `quitAfter`. The runner still plays and shows
        // that frame, so closing on pump 3 gives three frames, not two.
        return *pumps < quitAfter;
    }
    void endFrame() override { ++*swaps; }
    bool screenshot(const std::filesystem::path& file, std::string* error) override {
        std::ofstream(file) << "png";
        return true;
    }
    convoy::Vec2 size() const override { return {100, 200}; }
};
}  // namespace

// No time bound is set, so the run lasts until the window closes. The factory is asked for 540 by
// 960, but the game must see the size the frontend reports, hence the screen width of 100.
TEST_F(AppTest, WindowedRunsGoThroughTheRegisteredFrontendUntilItCloses) {
    int pumps = 0, swaps = 0, made = 0;
    convoy::app::setWindowFrontendFactory([&](int w, int h) -> std::unique_ptr<convoy::app::Frontend> {
        ++made;
        EXPECT_EQ(w, 540);
        EXPECT_EQ(h, 960);
        return std::make_unique<FakeWindow>(&pumps, &swaps);
    });
    auto o = headless(0);
    o.headless = false;
    o.seconds.reset();
    o.screenshot = dir / "shot.png";
    auto r = runScene(o, [](World& w) { w.create("Probe").addComponent<Probe>(); });
    ASSERT_TRUE(r);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(pumps, 3);
    EXPECT_EQ(swaps, 3);
    EXPECT_EQ(r->world().frameCount(), 3u);
    ASSERT_EQ(g_frames.size(), 3u);
    EXPECT_TRUE(g_frames[0].dPressed);
    EXPECT_TRUE(g_frames[1].dReleased);
    EXPECT_EQ(g_frames[0].screen.x, 100.0f);
    EXPECT_EQ(readFile(dir / "shot.png"), "png");
}

TEST_F(AppTest, HeadlessScreenshotsDrawIntoTheOffscreenFrontend) {
    int pumps = 0, swaps = 0, made = 0;
    convoy::app::setOffscreenFrontendFactory([&](int, int) -> std::unique_ptr<convoy::app::Frontend> {
        ++made;
        return std::make_unique<FakeWindow>(&pumps, &swaps);
    });
    auto o = headless(0.1);
    o.screenshot = dir / "shot.png";
    auto r = runScene(o, [](World& w) { w.create("Probe").addComponent<Probe>(); });
    ASSERT_TRUE(r);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(swaps, 2);
    EXPECT_EQ(readFile(dir / "shot.png"), "png");
}

TEST_F(AppTest, HeadlessScreenshotWithoutAHiddenWindowIsAnError) {
    auto o = headless(0.1);
    o.screenshot = dir / "shot.png";
    std::string error;
    {
        Runner r(o);
        EXPECT_FALSE(r.start(error, [](World& w) { w.registerScene("Fixture", [](World&) {}); }));
        EXPECT_EQ(error, "--screenshot in a headless run needs a display for its hidden window");
    }

    convoy::app::setOffscreenFrontendFactory(
        [](int, int) -> std::unique_ptr<convoy::app::Frontend> { throw std::runtime_error("no display"); });
    Runner r2(o);
    EXPECT_FALSE(r2.start(error, [](World& w) { w.registerScene("Fixture", [](World&) {}); }));
    EXPECT_EQ(error, "--screenshot in a headless run needs a display for its hidden window: no display");
}

// Plays the same script headless and then in a window. With `frameDtGiven` set, the windowed run
// must step by the given length and not by the clock, so that both traces are identical to the
// byte.
TEST_F(AppTest, WindowedRunsGivenAFrameLengthReplayLikeHeadlessOnes) {
    const auto scriptFile = script("{\"t\":0.1,\"press\":\"D\"}\n{\"t\":0.2,\"release\":\"D\"}\n");
    auto o = headless(0.5);
    o.input = scriptFile;
    runScene(o, [](World& w) { w.create("Probe").addComponent<Probe>(); });
    // Both runs write to the same trace file, so the headless text is read into memory before the
    // second run replaces it.
    const auto headlessTrace = readFile(dir / "trace.jsonl");

    int pumps = 0, swaps = 0;
    convoy::app::setWindowFrontendFactory([&](int, int) -> std::unique_ptr<convoy::app::Frontend> {
        return std::make_unique<FakeWindow>(&pumps, &swaps, /*quitAfter=*/1000);
    });
    o.headless = false;
    o.frameDtGiven = true;
    auto r = runScene(o, [](World& w) { w.create("Probe").addComponent<Probe>(); });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->world().frameCount(), 10u);
    EXPECT_EQ(readFile(dir / "trace.jsonl"), headlessTrace);
}

TEST_F(AppTest, WindowedRunWithoutAFrontendIsAnError) {
    auto o = headless(1);
    o.headless = false;
    std::string error;
    {
        Runner r(o);
        EXPECT_FALSE(r.start(error, [](World& w) { w.registerScene("Fixture", [](World&) {}); }));
        EXPECT_EQ(error, "this build has no window support; run with --headless");
    }

    convoy::app::setWindowFrontendFactory(
        [](int, int) -> std::unique_ptr<convoy::app::Frontend> { throw std::runtime_error("no display"); });
    Runner r2(o);
    EXPECT_FALSE(r2.start(error, [](World& w) { w.registerScene("Fixture", [](World&) {}); }));
    EXPECT_EQ(error, "cannot open the window: no display");
}

struct FileError {
    // Picks the option to spoil in the test and also serves as the test's name, so it must be
    // unique and made of letters and digits only.
    std::string what;
    std::string error;  // start of the message
};

class StartFileErrors : public AppTest, public testing::WithParamInterface<FileError> {};

// Breaks one option per case and expects `start` to fail with a single line. A `what` that matches
// no branch leaves the options intact, so the start would succeed and the test would fail.
TEST_P(StartFileErrors, StopTheStartWithOneLine) {
    auto o = headless(1);
    const std::string& w = GetParam().what;
    if (w == "input") o.input = dir / "missing.jsonl";
    if (w == "trace") o.trace = dir / "no-such-folder" / "t.jsonl";
    // `dir` exists but is a folder, so it can't be opened for writing; this differs from the case
    // above, where the parent folder is missing.
    if (w == "traceDir") o.trace = dir;
    if (w == "dump") o.dump = dir / "no-such-folder" / "d.json";
    if (w == "assets") o.assets = dir / "no-assets";
    if (w == "dataFile") {
        std::ofstream(dir / "datafile") << "x";
        o.dataDir = dir / "datafile";
    }
    Runner r(o);
    std::string error;
    EXPECT_FALSE(r.start(error, [](World& w) { w.registerScene("Fixture", [](World&) {}); }));
    // Only the beginning is compared, because the rest may hold paths that depend on the test
    // folder.
    EXPECT_EQ(error.rfind(GetParam().error, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, StartFileErrors,
                         testing::Values(FileError{"input", "cannot read the input script "},
                                         FileError{"trace", "cannot write the trace file "},
                                         FileError{"traceDir", "cannot write the trace file "},
                                         FileError{"dump", "cannot write the dump file "},
                                         FileError{"assets", "no assets folder at "},
                                         FileError{"dataFile", "the data folder "}),
                         [](const auto& info) { return info.param.what; });

TEST_F(AppTest, ASaveTheFileRefusesIsPlayedOnShownAndFailsTheRunAtExit) {
    refuseWrites(dir / "data");
    auto o = headless(0.3);
    o.input = script(R"({"t":0.1,"call":"Probe.Save"})");
    Runner r(o);
    std::string error;
    convoy::log::startCapture();
    ASSERT_TRUE(r.start(error, [](World& w) {
        w.registerScene("Fixture", [](World& w) { w.create("Probe").addComponent<Probe>(); });
    })) << error;
    r.frame();
    EXPECT_EQ(convoy::app::notice(), "");
    r.run();
    const std::string said = convoy::log::stopCapture();
    // The game reads what it wrote; the window says it is not saved; one warning per key.
    EXPECT_EQ(r.store().getInt("Score"), 5);
    EXPECT_EQ(r.store().getString("Name"), "Ann");
    EXPECT_EQ(convoy::app::notice(), "progress could not be saved");
    EXPECT_NE(said.find("warning: progress store: could not save \"Score\": disk full"), std::string::npos) << said;
    EXPECT_NE(said.find("\"Name\""), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    auto sets = ofType(trace(), "store.set");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_FALSE(r.finish(error));
    EXPECT_EQ(error, "progress could not be saved (\"Name\", \"Score\"): disk full");
}

TEST_F(AppTest, TheNoticeGoesOnceTheFileTakesTheWritesAgain) {
    refuseWrites(dir / "data");
    auto o = headless(1);
    Runner r(o);
    std::string error;
    ASSERT_TRUE(r.start(error, [](World& w) {
        w.registerScene("Fixture", [](World& w) { w.create("Probe").addComponent<Probe>(); });
    })) << error;
    r.frame();
    r.store().setInt("Score", 9);
    r.frame();
    EXPECT_EQ(convoy::app::notice(), "progress could not be saved");
    takeWrites(dir / "data");
    r.store().setInt("Other", 1);  // carries the owed write along
    r.frame();
    EXPECT_EQ(convoy::app::notice(), "");
    EXPECT_TRUE(r.finish(error)) << error;
    // A run that ends with the file refusing still gets its last retry at exit.
    refuseWrites(dir / "elsewhere");
    o.dataDir = dir / "elsewhere";
    Runner late(o);
    ASSERT_TRUE(late.start(error, [](World& w) { w.registerScene("Fixture", [](World&) {}); })) << error;
    late.store().setInt("Score", 3);
    takeWrites(dir / "elsewhere");
    EXPECT_TRUE(late.finish(error)) << error;
    EXPECT_EQ(convoy::Store::open(dir / "elsewhere" / "progress.sqlite")->getInt("Score"), 3);
}

// The folder is held from a successful `start` until the runner is destroyed. The second start
// must fail with a message naming the folder, and the third must succeed once the first is gone.
TEST_F(AppTest, ADataFolderServesOneRunnerAtATime) {
    SKIP_UNDER_NODE(convoy::test::node::kLock);
    auto o = headless(0.1);
    auto scene = [](World& w) { w.registerScene("Fixture", [](World&) {}); };
    // Held by pointer so that the test can destroy it halfway and free the folder.
    auto first = std::make_unique<Runner>(o);
    std::string error;
    ASSERT_TRUE(first->start(error, scene)) << error;
    {
        Runner second(o);
        EXPECT_FALSE(second.start(error, scene));
        EXPECT_EQ(error, "the data folder " + (dir / "data").string() + " is in use by another copy of the game");
    }
    first.reset();
    Runner third(o);
    EXPECT_TRUE(third.start(error, scene)) << error;
}
