// The real program under hostile command lines and process conditions: outputs aimed at the
// game's own files, closed standard streams and pipes, stop signals, run lengths out of
// range, saved text that is not UTF-8. Each ends with its line and status, and the saved
// progress is still there and readable afterwards.
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "platform/store/store.h"
#include "support/node_skip.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Saved text that is not UTF-8 (a store edited by hand): a cut-short "é" and a byte never in UTF-8.
const std::string kOddText = "caf\xC3 \xFF";

// Where a standard stream of the program goes.
enum class Stream { File, Closed, PipeWithNoReader };

struct HostileCase {
    const char* name;
    std::vector<std::string> args;  // after --headless --assets --data-dir; "@" is the test folder
    Stream in = Stream::File, out = Stream::File, err = Stream::File;
    int signal = 0;  // sent once the run has traced its first line
    int status = 0;  // the exit status; 128 + N for death by signal N
    // The whole stderr ("@" is the test folder), when it goes to a file; nullopt: not compared.
    std::optional<std::string> errText = "";
    std::function<void(const fs::path& dir)> check = {};
    bool display = false;                                   // draws into a hidden window, so it needs a display
    std::function<void(const fs::path& dir)> prepare = {};  // before the run
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileEdges : public testing::TestWithParam<HostileCase> {
protected:
    fs::path dir;
    int stalledWriter_ = -1;
    fs::path data() const { return dir / "data"; }

    void SetUp() override {
        SKIP_UNDER_NODE(convoy::test::node::kProcesses);
        std::string name = GetParam().name;
        dir = fs::temp_directory_path() / ("convoy-hostile-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir / "assets" / "scenes");
        std::ofstream(dir / "assets" / "scenes" / "Empty.json") << "{\"objects\":[]}\n";
        std::ofstream(dir / "script.jsonl") << "{\"t\":0.01,\"press\":\"D\"}\n";
        {
            auto store = convoy::Store::open(data() / "progress.sqlite");
            store->setInt("coins", 120);
            store->setString("car", "Red");
            store->setString("note", kOddText);
        }
        std::ofstream(data() / "convoy.lock").flush();
        std::ofstream(data() / "analytics.jsonl") << "{\"t\":0}\n";
        // Other names for the saved progress and its journal (not there while the store is shut).
        fs::create_symlink(data() / "progress.sqlite", dir / "store-link");
        fs::create_hard_link(data() / "progress.sqlite", dir / "store-hard-link");
        fs::create_symlink("data/progress.sqlite-wal", dir / "journal-link");
        // A script pipe that sends its first line and then nothing (its writer stays).
        ASSERT_EQ(::mkfifo((dir / "stalled.fifo").c_str(), 0644), 0);
        stalledWriter_ = ::open((dir / "stalled.fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        const std::string line = "{\"t\":0,\"press\":\"D\"}\n";
        ASSERT_EQ(::write(stalledWriter_, line.data(), line.size()), ssize_t(line.size()));
    }
    void TearDown() override {
        if (stalledWriter_ >= 0) ::close(stalledWriter_);
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // Every file of the data folder, by name.
    std::vector<std::pair<std::string, std::string>> dataFiles() const {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& e : fs::directory_iterator(data())) files.emplace_back(e.path().filename(), slurp(e.path()));
        std::sort(files.begin(), files.end());
        return files;
    }

    // Runs the program in the test folder; its exit status, or 128 + the signal that ended it.
    int run(const HostileCase& c) {
        std::vector<std::string> args{CONVOY_BINARY, "--headless",   "--assets", (dir / "assets").string(),
                                      "--data-dir",  data().string()};
        for (std::string a : c.args) {
            for (size_t at; (at = a.find('@')) != std::string::npos;) a.replace(at, 1, dir.string());
            args.push_back(a);
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string in = (dir / "in.txt").string(), out = (dir / "out.txt").string(),
                          err = (dir / "err.txt").string();
        std::ofstream(in).flush();
        const int files[3] = {::open(in.c_str(), O_RDONLY | O_CLOEXEC),
                              ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644),
                              ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
        int pipeEnds[2] = {-1, -1};
        EXPECT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
        ::close(pipeEnds[0]);  // nobody will read what the program writes there
        const Stream streams[3] = {c.in, c.out, c.err};
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls from here to exec.
            if (::chdir(dir.c_str()) != 0) ::_exit(120);
            for (int fd = 0; fd < 3; ++fd)
                ::dup2(streams[fd] == Stream::PipeWithNoReader ? pipeEnds[1] : files[fd], fd);
            for (int fd = 0; fd < 3; ++fd)
                if (streams[fd] == Stream::Closed) ::close(fd);
            // As a shell starts it: every signal at its default, none blocked.
            ::signal(SIGPIPE, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        for (int fd : files) ::close(fd);
        ::close(pipeEnds[1]);
        if (c.signal) {
            // Sent once frames are under way: the trace has its first line.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            for (std::error_code ec; std::chrono::steady_clock::now() < giveUp;) {
                const auto size = fs::file_size(dir / "run.trace.jsonl", ec);
                if (!ec && size > 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ::kill(pid, c.signal);
        }
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    }
};

TEST_P(HostileEdges, EndWithTheirLineAndStatusAndTheSavedProgressIntact) {
    SKIP_UNDER_NODE(convoy::test::node::kProcesses);
    const HostileCase& c = GetParam();
    if (c.display && !std::getenv("DISPLAY")) GTEST_SKIP() << "no display (the suite runs under xvfb-run)";
    if (c.prepare) c.prepare(dir);
    const auto before = dataFiles();
    const int status = run(c);
    EXPECT_EQ(status, c.status);
    if (c.err == Stream::File && c.errText) {
        std::string expected = *c.errText;
        for (size_t at; (at = expected.find('@')) != std::string::npos;) expected.replace(at, 1, dir.string());
        EXPECT_EQ(slurp(dir / "err.txt"), expected);
    }
    // A line refused up front opened nothing for writing: the data folder is as it was.
    if (c.errText && c.errText->find(": it is") != std::string::npos) {
        EXPECT_EQ(dataFiles(), before);
    }
    // Nothing printed landed in one of the game's files.
    for (const auto& [name, bytes] : dataFiles()) {
        EXPECT_EQ(bytes.find("frames:"), std::string::npos) << name;
        EXPECT_EQ(bytes.find("convoy:"), std::string::npos) << name;
    }
    std::string warning;
    auto store = convoy::Store::open(data() / "progress.sqlite", &warning);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(store->getInt("coins"), 120);
    EXPECT_EQ(store->getString("car"), "Red");
    EXPECT_EQ(store->getString("note"), kOddText);
    if (c.check) c.check(dir);
}

// A run stopped by a signal wrote its whole dump, and its trace ends on a whole line.
void stoppedCleanly(const fs::path& dir) {
    const json dump = json::parse(slurp(dir / "run.dump.json"));
    EXPECT_EQ(dump["scene"], "Empty");
    EXPECT_GT(dump["frame"].get<int64_t>(), 0);
    EXPECT_LT(dump["time"].get<double>(), 86400.0);
    EXPECT_EQ(dump["store"]["coins"], 120);
    const std::string trace = slurp(dir / "run.trace.jsonl");
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n');
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) EXPECT_TRUE(json::accept(line)) << line;
}

const std::vector<std::string> kShortRun{"--scene", "Empty", "--seconds", "0.1"};
const std::vector<std::string> kEndlessRun{"--scene", "Empty",   "--frame-dt",      "0.0001", "--seconds",
                                           "86400",   "--trace", "run.trace.jsonl", "--dump", "run.dump.json"};

std::vector<std::string> shortRunWith(std::vector<std::string> more) {
    std::vector<std::string> args = kShortRun;
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

HostileCase signalCase(const char* name, int signal) {
    HostileCase c{name, kEndlessRun};
    c.signal = signal;
    c.check = stoppedCleanly;
    return c;
}

HostileCase streamCase(const char* name, std::vector<std::string> args, Stream in, Stream out, Stream err, int status,
                       std::string errText) {
    HostileCase c{name, std::move(args)};
    c.in = in;
    c.out = out;
    c.err = err;
    c.status = status;
    c.errText = std::move(errText);
    return c;
}

std::vector<HostileCase> hostileCases() {
    const auto refused = [](const char* name, std::vector<std::string> more, std::string line) {
        return HostileCase{name, shortRunWith(std::move(more)), Stream::File, Stream::File, Stream::File, 0,
                           2,    "convoy: " + line + "\n"};
    };
    std::vector<HostileCase> cases{
        // Outputs aimed at the game's own files, by every name they have.
        refused("traceOnTheStore", {"--trace", "@/data/progress.sqlite"},
                "cannot write the trace file @/data/progress.sqlite: it is the saved progress"),
        refused("dumpOnTheStoreThroughDots", {"--dump", "./data/./progress.sqlite"},
                "cannot write the dump file ./data/./progress.sqlite: it is the saved progress"),
        refused("screenshotOnALinkToTheStore", {"--screenshot", "store-link"},
                "cannot write the screenshot store-link: it is the saved progress"),
        refused("dumpOnAHardLinkToTheStore", {"--dump", "store-hard-link"},
                "cannot write the dump file store-hard-link: it is the saved progress"),
        refused("traceOnTheJournal", {"--trace", "@/data/progress.sqlite-wal"},
                "cannot write the trace file @/data/progress.sqlite-wal: it is a journal of the saved progress"),
        refused("traceThroughALinkToTheJournalYetToBe", {"--trace", "journal-link"},
                "cannot write the trace file journal-link: it is a journal of the saved progress"),
        refused("dumpOnTheLock", {"--dump", "@/data/convoy.lock"},
                "cannot write the dump file @/data/convoy.lock: it is the data folder's lock file"),
        refused("traceOnTheAnalyticsFile", {"--trace", "data/../data/analytics.jsonl"},
                "cannot write the trace file data/../data/analytics.jsonl: it is the analytics file"),
        refused("dumpIntoTheAssets", {"--dump", "@/assets/scenes/Empty.json"},
                "cannot write the dump file @/assets/scenes/Empty.json: it is in the assets folder"),
        refused("traceOnTheProgram", {"--trace", CONVOY_BINARY},
                std::string("cannot write the trace file ") + CONVOY_BINARY + ": it is the program itself"),
        refused("traceOnTheInputScript", {"--input", "script.jsonl", "--trace", "./script.jsonl"},
                "cannot write the trace file ./script.jsonl: it is the input script"),
        refused("twoOutputsOnOneFile", {"--trace", "@/out.json", "--dump", "out.json"},
                "cannot write the dump file out.json: it is also the trace file"),
        // A device holds nothing to lose.
        HostileCase{"twoOutputsOnDevNull", shortRunWith({"--trace", "/dev/null", "--dump", "/dev/null"})},
        // A run length no run reaches.
        HostileCase{"secondsPastADay",
                    {"--scene", "Empty", "--seconds", "1e308"},
                    Stream::File,
                    Stream::File,
                    Stream::File,
                    0,
                    2,
                    "convoy: --seconds must be 86400 or less, got 1e308\n"},
        HostileCase{"aWholeDay",
                    {"--scene", "Empty", "--frame-dt", "1", "--seconds", "86400", "--dump", "run.dump.json"},
                    Stream::File,
                    Stream::File,
                    Stream::File,
                    0,
                    0,
                    "",
                    [](const fs::path& dir) { EXPECT_EQ(json::parse(slurp(dir / "run.dump.json"))["frame"], 86400); }},
        // Closed standard streams take none of the game's files with them, and a reader that
        // went away is one line.
        streamCase("statsWithStandardOutputClosed", shortRunWith({"--stats"}), Stream::File, Stream::Closed,
                   Stream::File, 0, ""),
        streamCase("anErrorWithStandardErrorClosed", shortRunWith({"--dump", "/dev/full"}), Stream::File, Stream::File,
                   Stream::Closed, 2, ""),
        streamCase("everyStreamClosed", shortRunWith({"--stats", "--dump", "/dev/full"}), Stream::Closed,
                   Stream::Closed, Stream::Closed, 2, ""),
        streamCase("helpIntoAClosedPipe", {"--help"}, Stream::File, Stream::PipeWithNoReader, Stream::File, 2,
                   "convoy: cannot write to standard output: Broken pipe\n"),
        streamCase("statsIntoAClosedPipe", shortRunWith({"--stats"}), Stream::File, Stream::PipeWithNoReader,
                   Stream::File, 2, "convoy: cannot write to standard output: Broken pipe\n"),
        // Asked to stop, a headless run ends as a closed window does.
        signalCase("stoppedBySigterm", SIGTERM),
        signalCase("stoppedBySigint", SIGINT),
        signalCase("stoppedBySighup", SIGHUP),
        // ... and says so when saves are still pending: the level writes at its start, and the
        // file refuses every write.
        [] {
            HostileCase c = signalCase("stoppedWithSavesOwed", SIGTERM);
            c.args = {"--assets",   CONVOY_SOURCE_DIR "/assets",
                      "--scene",    "Level 1",
                      "--frame-dt", "0.0001",
                      "--seconds",  "86400",
                      "--trace",    "run.trace.jsonl",
                      "--dump",     "run.dump.json"};
            c.status = 2;
            c.errText = std::nullopt;
            c.prepare = [](const fs::path& dir) { apptest::refuseWrites(dir / "data"); };
            c.check = [](const fs::path& dir) {
                const std::string err = slurp(dir / "err.txt");
                EXPECT_NE(err.find("\nconvoy: progress could not be saved (\""), std::string::npos) << err;
                EXPECT_EQ(err.back(), '\n');
                EXPECT_EQ(json::parse(slurp(dir / "run.dump.json"))["scene"], "Level 1");
            };
            return c;
        }(),
        // ... also while it waits for the next line of a script pipe.
        [] {
            HostileCase c = signalCase("stoppedWaitingForAScriptLine", SIGTERM);
            c.args.insert(c.args.end(), {"--input", "stalled.fifo"});
            return c;
        }(),
        // A sanitizer run's leak check passes over what the GL driver keeps to the end (it
        // stays loaded, so its allocations keep its name); the check is on in such builds.
        [] {
            HostileCase c{"screenshotUnderTheLeakCheck", shortRunWith({"--screenshot", "shot.png"})};
            c.errText = std::nullopt;
            c.display = true;
            c.check = [](const fs::path& dir) {
                EXPECT_EQ(slurp(dir / "err.txt").find("LeakSanitizer"), std::string::npos) << slurp(dir / "err.txt");
                EXPECT_GT(fs::file_size(dir / "shot.png"), 0u);
            };
            return c;
        }(),
        // Saved text that is not UTF-8 reaches the dump as replacement characters.
        HostileCase{"oddSavedTextInTheDump", shortRunWith({"--dump", "run.dump.json"}), Stream::File, Stream::File,
                    Stream::File, 0, 0, "",
                    [](const fs::path& dir) {
                        const json dump = json::parse(slurp(dir / "run.dump.json"));
                        EXPECT_EQ(dump["store"]["note"], "caf\xEF\xBF\xBD \xEF\xBF\xBD");
                    }},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileEdges, testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
