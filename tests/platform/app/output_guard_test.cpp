// Which outputs land on a kept file, named any way the system would open it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/app/output_guard.h"

namespace {

namespace fs = std::filesystem;
using convoy::app::KeptFile;
using convoy::app::outputClash;
using convoy::app::OutputFile;

class OutputGuard : public testing::Test {
protected:
    fs::path dir;
    std::vector<KeptFile> kept;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("convoy-guard-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "assets");
        std::ofstream(dir / "data" / "store") << "kept";
        kept = {{dir / "data" / "store", "it is the store"}, {dir / "assets", "it is in the assets", true}};
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string clash(std::vector<OutputFile> outputs) const { return outputClash(outputs, kept); }
};

TEST_F(OutputGuard, FollowsLinkChainsAndDotsToTheKeptFile) {
    fs::create_symlink("store", dir / "data" / "near");             // relative to its own folder
    fs::create_symlink(dir / "data" / "near", dir / "far");         // a link to a link
    fs::create_directory_symlink(dir / "data", dir / "data-link");  // a linked folder, then ".."
    fs::create_directories(dir / "data" / "sub");
    struct Case {
        const char* path;
        bool clashes;
    };
    for (const Case& c : {Case{"far", true}, Case{"data-link/sub/../store", true}, Case{"data/./store", true},
                          Case{"data/store2", false}, Case{"data/sub/store", false}}) {
        const std::string line = clash({{dir / c.path, "dump file"}});
        EXPECT_EQ(line, c.clashes ? "cannot write the dump file " + (dir / c.path).string() + ": it is the store" : "")
            << c.path;
    }
}

TEST_F(OutputGuard, AKeptFolderHoldsWhatIsInsideItOnly) {
    fs::create_directories(dir / "assets2");
    EXPECT_NE(clash({{dir / "assets" / "scenes" / "new.json", "trace file"}}), "");
    EXPECT_EQ(clash({{dir / "assets2" / "t.jsonl", "trace file"}}), "");  // a name that only starts alike
    EXPECT_EQ(clash({{dir / "assets", "trace file"}}), "");  // the folder itself: refused later as a folder
}

TEST_F(OutputGuard, TwoOutputsOnOneFileClashUnlessItIsADevice) {
    EXPECT_EQ(clash({{dir / "t.json", "trace file"}, {dir / "x" / ".." / "t.json", "dump file"}}),
              "cannot write the dump file " + (dir / "x" / ".." / "t.json").string() + ": it is also the trace file");
    EXPECT_EQ(clash({{"/dev/null", "trace file"}, {"/dev/null", "dump file"}, {"/dev/null", "screenshot"}}), "");
    EXPECT_EQ(clash({{dir / "t.json", "trace file"}, {dir / "d.json", "dump file"}}), "");
}

}  // namespace
