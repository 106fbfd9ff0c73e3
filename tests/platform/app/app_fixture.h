#pragma once
// Shared fixture for the app tests: components with hooks, code-built scenes and a
// headless run in-process through the Runner.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app/autoplay_driver.h"
#include "platform/app/hooks.h"
#include "platform/app/runner.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "platform/core/world.h"
#include "platform/store/store.h"

namespace apptest {

using convoy::Component;
using convoy::GameObject;
using convoy::TypeBuilder;
using convoy::World;

// Probe::onFrame fills this by position, so the member order matters: swapping two of the bools
// would still compile and mix up the recorded keys.
struct FrameInput {
    uint64_t frame = 0;
    bool dHeld = false, dPressed = false, dReleased = false;
    bool escPressed = false;
    std::optional<convoy::Vec2> stick;
    convoy::Vec2 screen{};
};
// One vector shared by the whole test binary. Each Probe appends one entry per frame, and a second
// run within the same test adds to the first run's entries unless the test clears it.
inline std::vector<FrameInput> g_frames;

// Records what it is asked to do, and the input it sees every frame.
struct Probe : Component {
    int32_t pings = 0;
    int32_t value = 0;
    std::string text;
    float amount = 0;

    void Ping() { ++pings; }
    void SetValue(int32_t v) { value = v; }
    void SetText(std::string s) { text = std::move(s); }
    void SetAmount(float f) { amount = f; }
    void Save() {
        convoy::Store::current().setInt("Score", 5);
        convoy::Store::current().setString("Name", "Ann");
    }
    void Wipe() { convoy::Store::current().eraseAll(); }

    void onFrame() override {
        const convoy::Input& in = convoy::Input::instance();
        g_frames.push_back({world().frameCount(), in.key(convoy::Key::D), in.keyPressed(convoy::Key::D),
                            in.keyReleased(convoy::Key::D), in.keyPressed(convoy::Key::Escape), in.scriptedStick(),
                            in.screenSize()});
    }

    static void describe(TypeBuilder<Probe>& t) {
        t.name("Probe")
            .field("pings", &Probe::pings)
            .field("value", &Probe::value)
            .field("text", &Probe::text)
            .field("amount", &Probe::amount)
            .method("Ping", &Probe::Ping)
            .method("SetValue", &Probe::SetValue)
            .method("SetText", &Probe::SetText)
            .method("SetAmount", &Probe::SetAmount)
            .method("Save", &Probe::Save)
            .method("Wipe", &Probe::Wipe);
    }
};

// Draws from the run's random source every frame and reports it.
struct Roller : Component {
    void onFrame() override { convoy::traceEvent("roll").field("v", int64_t(convoy::random().range(0, 1000000))); }
    static void describe(TypeBuilder<Roller>& t) { t.name("Roller"); }
};

// Ends the level once the scene's clock reaches `at`.
struct Ender : Component {
    float at = 1.0f;
    bool ended = false;
    void onFrame() override {
        if (!ended && world().time() >= at) {
            ended = true;
            convoy::app::levelEnded().field("by", "Ender");
        }
    }
    static void describe(TypeBuilder<Ender>& t) {
        t.name("Ender").field("at", &Ender::at).field("ended", &Ender::ended);
    }
};

// Runs in every SetUp(), so the same types are added repeatedly within one process.
inline void registerTestTypes() {
    auto& r = convoy::TypeRegistry::instance();
    r.add<Probe>();
    r.add<Roller>();
    r.add<Ender>();
}

// A file that can't be opened gives an empty string, the same as an empty file.
inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Expects one JSON document per line. Blank lines are skipped, a malformed or cut-off line throws,
// and a missing file yields an empty vector.
inline std::vector<nlohmann::json> readTrace(const std::filesystem::path& p) {
    std::vector<nlohmann::json> out;
    std::istringstream in(readFile(p));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
}

// Keeps the order of the input and returns copies; a line without a "type" key throws from at().
inline std::vector<nlohmann::json> ofType(const std::vector<nlohmann::json>& lines, const std::string& type) {
    std::vector<nlohmann::json> out;
    for (const auto& l : lines)
        if (l.at("type") == type) out.push_back(l);
    return out;
}

// Makes the store in `data` refuse writes, as a full disk would, until `take` is run.
inline void refuseWrites(const std::filesystem::path& data) {
    convoy::Store::open(data / "progress.sqlite").reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data / "progress.sqlite").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER refuse BEFORE INSERT ON kv BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

inline void takeWrites(const std::filesystem::path& data) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data / "progress.sqlite").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER refuse", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

class AppTest : public testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = std::filesystem::temp_directory_path() / ("convoy-app-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "assets");
        registerTestTypes();
        convoy::app::setTapHandler({});
        convoy::app::setWindowFrontendFactory({});
        convoy::app::setOffscreenFrontendFactory({});
        convoy::app::setAutoplayDriverFactory({});
        g_frames.clear();
    }
    void TearDown() override {
        convoy::app::setTapHandler({});
        convoy::app::setWindowFrontendFactory({});
        convoy::app::setOffscreenFrontendFactory({});
        convoy::app::setAutoplayDriverFactory({});
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    convoy::app::Options headless(double seconds) const {
        convoy::app::Options o;
        o.headless = true;
        o.scene = "Fixture";
        o.seconds = seconds;
        o.frameDt = 0.05;
        o.dataDir = dir / "data";
        o.assets = dir / "assets";  // empty: scenes are built in code
        o.trace = dir / "trace.jsonl";
        return o;
    }

    std::filesystem::path script(const std::string& text, const std::string& name = "input.jsonl") const {
        const auto p = dir / name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned. Reusing a name overwrites the earlier script.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    // Start, run to a bound, finish; the runner stays for inspection.
    std::unique_ptr<convoy::app::Runner> runScene(convoy::app::Options o, std::function<void(World&)> build) {
        auto r = std::make_unique<convoy::app::Runner>(std::move(o));
        std::string error;
        const bool started = r->start(error, [&](World& w) { w.registerScene("Fixture", build); });
        EXPECT_TRUE(started) << error;
        // EXPECT_TRUE doesn't leave the function, hence the explicit return; callers get null when
        // the start fails. A failed finish() is recorded too, but still returns the runner.
        if (!started) return nullptr;
        r->run();
        EXPECT_TRUE(r->finish(error)) << error;
        return r;
    }

    // Reads the path set by headless(), so a test that changes o.trace has to call readTrace()
    // itself.
    std::vector<nlohmann::json> trace() const { return readTrace(dir / "trace.jsonl"); }
};

}  // namespace apptest
