// The real program: argument and file errors end with one line and status 2.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "support/node_skip.h"

namespace {

// What one run left behind. The status stays -1 unless the child exited normally, so a run that
// could not start or was ended by a signal cannot match an expected 0 or 2.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Reads a whole file into a string. A file that does not exist gives an empty string, not an
// exception, so a missing output shows up as a failed comparison in the test that reads it.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test its own scratch folder and a way to run the real binary in it. The redirected
// output files, the data folder and the assets used by the cases live below that folder, so one
// removal clears them.
class Program : public testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        // A parameterised test's name ("Name/3") would make a nested directory and leave its
        // parent behind.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        // With the slash replaced, "PrintOneLineAndExitTwo/unknownFlag" gives one folder ending in
        // "PrintOneLineAndExitTwo_unknownFlag", which the single removal in TearDown takes away
        // completely.
        for (char& c : name)
            if (c == '/') c = '_';
        // The process id keeps test processes that run at the same time apart, and the test name
        // keeps the tests within one process apart.
        dir = std::filesystem::temp_directory_path() / ("convoy-bin-" + std::to_string(::getpid()) + "-" + name);
        // Process ids are reused, so a folder left by an aborted run may already be here. Its old
        // "out" or database file could otherwise be taken for a result of this run.
        std::filesystem::remove_all(dir);
        // The assets folder starts empty. Cases that name it get past the check for a missing
        // folder, yet find no scene there unless the test writes one.
        std::filesystem::create_directories(dir / "assets");
    }
    void TearDown() override {
        // With an error code the removal does not throw on a file system error, so a folder that
        // cannot be deleted does not turn a passed test into a failed one.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Runs the program through the shell and waits for it to end. The arguments are shell text,
    // spliced in as they are, so a value with spaces needs its own quotes, as in --scene 'No Such
    // Scene'.
    Outcome run(const std::string& args) {
        // XDG_DATA_HOME is set for this one command only. The default data folder thus falls
        // inside the test folder, and neither the user's own data nor the environment of the test
        // process is touched. CONVOY_BINARY is a string literal joined in at compile time.
        const std::string cmd = "XDG_DATA_HOME='" + dir.string() + "/xdg' '" CONVOY_BINARY "' " + args + " >'" +
                                (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
        const int raw = std::system(cmd.c_str());
        Outcome o;
        // std::system returns a wait status, not the exit code. On Linux an exit with 2 comes back
        // as 512, and WEXITSTATUS turns it into 2 again.
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        // Both files are complete here, because std::system returns only after the command has
        // ended.
        o.out = slurp(dir / "out");
        o.err = slurp(dir / "err");
        return o;
    }
    // Wraps a path for use inside the argument text of run(), where a space in it would otherwise
    // split it into two arguments.
    std::string quoted(const std::filesystem::path& p) const { return "'" + p.string() + "'"; }
};

}  // namespace

// Help that was asked for is a result, not an error: it goes to standard output with status 0, and
// standard error stays empty.
TEST_F(Program, HelpPrintsUsageAndSucceeds) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    Outcome o = run("--help");
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("--until-level-end"), std::string::npos);
    EXPECT_NE(o.out.find("--headless"), std::string::npos);
    EXPECT_TRUE(o.err.empty()) << o.err;
}

struct BinaryCase {
    const char* name;
    std::string args;  // "@" stands for the test folder
    std::string err;   // the whole stderr
};

// Program already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class ProgramErrors : public Program, public testing::WithParamInterface<BinaryCase> {};

TEST_P(ProgramErrors, PrintOneLineAndExitTwo) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    // Copies, because GetParam() returns a const reference and the placeholders are replaced in
    // place.
    std::string args = GetParam().args, expected = GetParam().err;
    // The expected text is expanded along with the arguments, since messages echo the path they
    // were given: "@/none.jsonl" becomes the same full path in both. Each search starts again from
    // the front, so the loop ends only if the folder's own path holds no "@".
    for (std::string* s : {&args, &expected})
        for (size_t at; (at = s->find('@')) != std::string::npos;) s->replace(at, 1, dir.string());
    if (std::string(GetParam().name) == "malformedScript")
        std::ofstream(dir / "bad.jsonl") << "{\"t\":0,\"press\":\"D\"}\n{\"t\":0,\"press\":\"Q\"}\n";
    Outcome o = run(args);
    EXPECT_EQ(o.status, 2);
    // Comparing the whole of standard error also proves that nothing is printed before or after
    // the one line.
    EXPECT_EQ(o.err, expected);
    EXPECT_TRUE(o.out.empty()) << o.out;
}

// The rows about flags and their values name no folders; the others give a data folder and an
// assets folder below the test folder. The lambda makes each row's name the end of the test name,
// so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramErrors,
    testing::Values(
        BinaryCase{"unknownFlag", "--fly", "convoy: unknown option --fly (see --help)\n"},
        BinaryCase{"missingValue", "--headless --scene", "convoy: --scene needs a value\n"},
        BinaryCase{"notANumber", "--headless --seconds soon",
                   "convoy: --seconds expects a number of seconds, got \"soon\"\n"},
        BinaryCase{"negativeSeconds", "--headless --seconds -3", "convoy: --seconds must be zero or more, got -3\n"},
        BinaryCase{"zeroFrameDt", "--headless --frame-dt 0", "convoy: --frame-dt must be more than zero, got 0\n"},
        BinaryCase{"unreadableInput", "--headless --data-dir @/d --assets @/assets --input @/none.jsonl",
                   "convoy: cannot read the input script @/none.jsonl: No such file or directory\n"},
        BinaryCase{"malformedScript", "--headless --data-dir @/d --assets @/assets --input @/bad.jsonl",
                   "convoy: @/bad.jsonl:2: \"press\" takes a key \"A\", \"D\" or \"Escape\", got \"Q\"\n"},
        BinaryCase{"unwritableTrace", "--headless --data-dir @/d --assets @/assets --trace @/no/t.jsonl",
                   "convoy: cannot write the trace file @/no/t.jsonl: No such file or directory\n"},
        BinaryCase{"unknownScene", "--headless --data-dir @/d --assets @/assets --scene 'No Such Scene'",
                   "convoy: unknown scene \"No Such Scene\"\n"},
        BinaryCase{"missingAssets", "--headless --data-dir @/d --assets @/nothing",
                   "convoy: no assets folder at @/nothing\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// No --data-dir is given, so the program has to work out the folder from the XDG_DATA_HOME that
// run() sets.
TEST_F(Program, DefaultDataDirIsUnderXdgDataHome) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    // The start scene is unknown here, but the store opens first, in the default place.
    Outcome o = run("--headless --seconds 0 --assets " + quoted(dir / "assets"));
    EXPECT_EQ(o.status, 2);
    // The file is there although the run failed, which shows both the default path and that the
    // store was created before the scene was looked up.
    EXPECT_TRUE(std::filesystem::exists(dir / "xdg" / "convoy-rush" / "progress.sqlite"));
}

// --- hostile use, as probed from outside -------------------------------------------------------

struct HostileCase {
    const char* name;
    std::string args;     // "@" stands for the test folder, which holds the scene "Empty"
    std::string stdout_;  // where standard output goes; empty: a file
    // A field of its own because not every row fails: smallestFrameDt must end with 0 and print no
    // error.
    int status;
    std::string err;  // the whole stderr
};

class HostileRuns : public Program, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileRuns, EndWithOneLineAndTheirStatus) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    std::filesystem::create_directories(dir / "assets" / "scenes");
    std::ofstream(dir / "assets" / "scenes" / "Empty.json") << "{\"objects\":[]}\n";
    std::ofstream(dir / "long.jsonl") << "{\"t\":0,\"tap\":\"" << std::string(70000, 'x') << "\"}\n";
    std::ofstream(dir / "deep.jsonl") << "{\"t\":0,\"press\":" << std::string(30000, '[') << std::string(30000, ']')
                                      << "}\n";
    std::ofstream(dir / "huge.jsonl") << "{\"t\":1e400,\"press\":\"D\"}\n";
    // A data folder whose analytics file is a full disk.
    std::filesystem::create_directories(dir / "full");
    std::filesystem::create_symlink("/dev/full", dir / "full" / "analytics.jsonl");
    // And one whose analytics file is a folder.
    std::filesystem::create_directories(dir / "folder" / "analytics.jsonl");
    std::string args = GetParam().args, expected = GetParam().err;
    for (std::string* s : {&args, &expected})
        for (size_t at; (at = s->find('@')) != std::string::npos;) s->replace(at, 1, dir.string());
    Outcome o;
    if (GetParam().stdout_.empty()) {
        o = run(args);
    } else {
        const std::string cmd = "XDG_DATA_HOME='" + dir.string() + "/xdg' '" CONVOY_BINARY "' " + args + " >" +
                                GetParam().stdout_ + " 2>'" + (dir / "err").string() + "'";
        const int raw = std::system(cmd.c_str());
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        o.err = slurp(dir / "err");
    }
    EXPECT_EQ(o.status, GetParam().status);
    EXPECT_EQ(o.err, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileRuns,
    testing::Values(
        // Frame lengths the float clock cannot step: a run that never ends, or a single frame.
        HostileCase{"tinyFrameDt", "--headless --frame-dt 1e-30 --seconds 1", "", 2,
                    "convoy: --frame-dt must lie between 0.0001 and 1 seconds, got 1e-30\n"},
        HostileCase{"hugeFrameDt", "--headless --frame-dt 1e39 --seconds 1", "", 2,
                    "convoy: --frame-dt must lie between 0.0001 and 1 seconds, got 1e39\n"},
        HostileCase{"smallestFrameDt",
                    "--headless --assets @/assets --data-dir @/d --scene Empty --frame-dt 0.0001 --seconds 0.01", "", 0,
                    ""},
        // Writes that fail are failures, not success.
        HostileCase{"traceOnAFullDisk",
                    "--headless --assets @/assets --data-dir @/d --scene Empty --seconds 0.1 --trace /dev/full", "", 2,
                    "convoy: cannot write the trace file /dev/full: No space left on device\n"},
        HostileCase{"dumpOnAFullDisk",
                    "--headless --assets @/assets --data-dir @/d --scene Empty --seconds 0.1 --dump /dev/full", "", 2,
                    "convoy: cannot write the dump file /dev/full: No space left on device\n"},
        HostileCase{"statsToAFullDisk",
                    "--headless --assets @/assets --data-dir @/d --scene Empty --seconds 0.1 --stats", "/dev/full", 2,
                    "convoy: cannot write to standard output: No space left on device\n"},
        HostileCase{"analyticsOnAFullDisk",
                    "--headless --assets '" CONVOY_SOURCE_DIR
                    "/assets' --data-dir @/full --scene 'Level 1' --seconds 0.1",
                    "", 2, "convoy: cannot write the analytics file @/full/analytics.jsonl: No space left on device\n"},
        HostileCase{"analyticsFileIsAFolder",
                    "--headless --assets '" CONVOY_SOURCE_DIR
                    "/assets' --data-dir @/folder --scene 'Level 1' --seconds 0.1",
                    "", 2, "convoy: cannot write the analytics file @/folder/analytics.jsonl: Is a directory\n"},
        HostileCase{"helpToAFullDisk", "--help", "/dev/full", 2,
                    "convoy: cannot write to standard output: No space left on device\n"},
        HostileCase{"checkToAFullDisk", "--check-scenes --assets @/assets", "/dev/full", 2,
                    "convoy: cannot write to standard output: No space left on device\n"},
        // Scripts that are endless, too long, too deep or out of range.
        HostileCase{"scriptFromDevZero", "--headless --assets @/assets --data-dir @/d --scene Empty --input /dev/zero",
                    "", 2, "convoy: /dev/zero:1: the line is longer than 65536 bytes\n"},
        HostileCase{"scriptLineTooLong",
                    "--headless --assets @/assets --data-dir @/d --scene Empty --input @/long.jsonl", "", 2,
                    "convoy: @/long.jsonl:1: the line is longer than 65536 bytes\n"},
        HostileCase{"scriptNestedDeep",
                    "--headless --assets @/assets --data-dir @/d --scene Empty --input @/deep.jsonl", "", 2,
                    "convoy: @/deep.jsonl:1: \"press\" takes a key \"A\", \"D\" or \"Escape\", got "
                    "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[...\n"},
        HostileCase{"scriptNumberOutOfRange",
                    "--headless --assets @/assets --data-dir @/d --scene Empty --input @/huge.jsonl", "", 2,
                    "convoy: @/huge.jsonl:1: bad JSON (number overflow parsing '1e400')\n"},
        HostileCase{"scriptIsAFolder", "--headless --assets @/assets --data-dir @/d --scene Empty --input @/assets", "",
                    2, "convoy: cannot read the input script @/assets: it is a directory\n"},
        HostileCase{"longSceneName", "--headless --assets @/assets --data-dir @/d --scene " + std::string(5000, 's'),
                    "", 2, "convoy: unknown scene \"" + std::string(64, 's') + "...\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Program, AFolderInPlaceOfASoundWarnsOnceAndTheLevelPlaysOn) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    // A clip that cannot be read is remembered as such: no error per frame, and the passengers
    // whose delivery plays it still walk into their point and go.
    const auto assets = dir / "broken";
    std::filesystem::copy(std::filesystem::path(CONVOY_SOURCE_DIR) / "assets", assets,
                          std::filesystem::copy_options::recursive);
    std::filesystem::remove(assets / "audio" / "delivery.wav");
    std::filesystem::create_directory(assets / "audio" / "delivery.wav");
    Outcome o = run("--headless --autoplay --scene 'Level 1' --data-dir " + quoted(dir / "d") + " --assets " +
                    quoted(assets) + " --dump " + quoted(dir / "dump.json") + " --trace " +
                    quoted(dir / "trace.jsonl"));
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "warning: audio: " + (assets / "audio" / "delivery.wav").string() + ": cannot open: not a file\n");
    const std::string trace = slurp(dir / "trace.jsonl"), dump = slurp(dir / "dump.json");
    EXPECT_NE(trace.find("\"type\":\"deliver\""), std::string::npos);
    EXPECT_EQ(dump.find("\"tag\":\"TransportedPerson\""), std::string::npos);
}

TEST_F(Program, SoftwareRasteriserThreadsAreHeldToACoreEachWhenTheyFillTheCores) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (the suite runs under xvfb-run)";
    cpu_set_t own;
    CPU_ZERO(&own);
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &own)) cores.push_back(c);
    if (cores.size() < 3) GTEST_SKIP() << "needs three cores to run on";
    std::filesystem::create_directories(dir / "assets" / "scenes");
    std::ofstream(dir / "assets" / "scenes" / "Empty.json") << "{\"objects\":[]}\n";
    struct Case {
        const char* threads;
        size_t cores;
        const char* note;
    };
    // On a few of the machine's cores, as many threads as cores or more: every core carries one,
    // so each gets its own; with a core to spare, or on all the machine's cores (shared with
    // every other program), the kernel keeps moving them.
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const std::string all = std::to_string(online);
    std::vector<Case> cases{{"2", 2, "rasteriser threads: 2, each held to one core\n"},
                            {"3", 2, "rasteriser threads: 3, each held to one core\n"},
                            {"1", 2, "rasteriser threads: 1, placed by the kernel\n"},
                            {"2", 3, "rasteriser threads: 2, placed by the kernel\n"}};
    // (The driver makes at most 16.)
    const std::string allNote = "rasteriser threads: " + all + ", placed by the kernel\n";
    if (cores.size() == size_t(online) && online <= 16) cases.push_back({all.c_str(), cores.size(), allNote.c_str()});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.threads) + " threads on " + std::to_string(c.cores) + " cores");
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t i = 0; i < c.cores; ++i) CPU_SET(cores[i], &some);
        // The shell and the program inherit this thread's cores. The GL driver leaves allocations
        // behind at exit that the leak check cannot name once it is unloaded: not ours to mend.
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        const std::string cmd = std::string("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ") +
                                "LP_NUM_THREADS=" + c.threads + " '" CONVOY_BINARY "' --assets '" +
                                (dir / "assets").string() + "' --data-dir '" + (dir / "d").string() +
                                "' --scene Empty --frame-dt 0.02 --seconds 0.1 --stats >'" + (dir / "out").string() +
                                "' 2>'" + (dir / "err").string() + "'";
        const int raw = std::system(cmd.c_str());
        sched_setaffinity(0, sizeof own, &own);
        Outcome o;
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        o.out = slurp(dir / "out");
        o.err = slurp(dir / "err");
        ASSERT_EQ(o.status, 0) << o.err;
        if (o.out.find("rasteriser threads:") == std::string::npos) GTEST_SKIP() << "the display's GL is not llvmpipe";
        EXPECT_NE(o.out.find(c.note), std::string::npos) << o.out;
    }
}
