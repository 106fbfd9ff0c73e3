// "Test Scene" driven by the --autoplay bot for two minutes: the bot meets every hazard and
// prop placed there, and the trace tells of each kind of event.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include "support/node_skip.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class TestSceneRun : public testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        SKIP_UNDER_NODE(convoy::test::node::kProgram);
        dir = fs::temp_directory_path() / ("convoy-testscene-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    int run(const std::string& args) {
        const std::string cmd = "cd '" + dir.string() +
                                "' && ALSOFT_DRIVERS=null '" CONVOY_BINARY "' --headless --assets '" +
                                CONVOY_SOURCE_DIR "/assets' --data-dir '" + (dir / "data").string() + "' " + args +
                                " >out.txt 2>err.txt";
        const int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string err() const {
        std::ifstream in(dir / "err.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(TestSceneRun, AutoplayMeetsSpawnersGatesTheBarrierAndProps) {
    ASSERT_EQ(run("--scene 'Test Scene' --autoplay --seconds 120 --trace t.jsonl --dump d.json"), 0) << err();
    std::map<std::string, int> count;
    std::set<std::string> propKinds, spawners;
    bool opened = false, shut = false;
    int cutTrailers = 0;
    std::ifstream in(dir / "t.jsonl");
    for (std::string line; std::getline(in, line);) {
        const json e = json::parse(line);
        const std::string type = e["type"];
        // Counted ahead of the branches, so a type without one, such as point.open, is still there
        // for the checks after the loop.
        ++count[type];
        if (type == "prop.hit") {
            propKinds.insert(e["kind"].get<std::string>());
            EXPECT_EQ(e["car"], "Player");
        } else if (type == "people.spawn") {
            spawners.insert(e["spawner"].get<std::string>());
            EXPECT_GT(e["count"].get<int>(), 0);
        } else if (type == "gate") {
            (e["open"].get<bool>() ? opened : shut) = true;
        } else if (type == "barrier.cut") {
            EXPECT_EQ(e["car"], "Player");
            EXPECT_GE(e["cut"].get<int>(), 1);
            cutTrailers += e["cut"].get<int>();
        }
    }
    for (const char* type : {"people.spawn", "gate", "barrier.cut", "prop.hit"}) EXPECT_GT(count[type], 0) << type;
    // Set equality fails on an unexpected name as well as on a missing one.
    EXPECT_EQ(spawners, (std::set<std::string>{"BusStop", "Crossing"}));
    EXPECT_TRUE(opened && shut) << "the gate opens and shuts again";
    EXPECT_EQ(propKinds, (std::set<std::string>{"CashMachine", "Snowman", "Tree", "Umbrella", "Vegetable"}));
    EXPECT_GT(count["point.open"], 0) << "the random point sequencer places points";

    // Cut trailers are loose in the dump or were collected again; the snowman and a pumpkin
    // keep what the hits did to them.
    std::ifstream dumpIn(dir / "d.json");
    const json dump = json::parse(dumpIn);
    bool knocked = false, squashed = false;
    for (const json& o : dump["objects"]) {
        const json& c = o["components"];
        if (c.contains("TreeActions") && o["tag"] == "Snowman") knocked = c["TreeActions"]["_isAnimPlay"];
        // One vegetable with the flag off and a weight of 75 is enough: the or keeps it when later
        // ones differ.
        if (c.contains("SmashVegetable") && !c["SmashVegetable"]["isSmashOn"].get<bool>())
            squashed = squashed || c["BlendShape"]["weight"].get<double>() == 75.0;
    }
    EXPECT_TRUE(knocked);
    EXPECT_TRUE(squashed);
    EXPECT_GT(cutTrailers, 0);
    // Builds with the debug checks test the train's lists on every physics tick.
    EXPECT_EQ(err().find("train of"), std::string::npos) << err();
}

}  // namespace
