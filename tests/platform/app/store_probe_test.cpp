// The saved progress as a player meets it through the real program: a data folder in each
// state it can be found in, one short level, and what the run says and leaves behind.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "support/node_skip.h"

namespace {

namespace fs = std::filesystem;

// A missing file and an empty one both come back as "", so a caller that cares about the
// difference has to test for existence itself.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the statements on the file, creating it if need be. A failed assertion returns from this
// helper only, so the calling case goes on with its failure recorded.
void sql(const fs::path& file, const std::string& text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error);
    // The message is copied before sqlite3_free releases it. Both the free and the close come
    // before the second assertion, because a failing ASSERT_EQ returns at once and would skip
    // them.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// What the file holds under `key`, read behind the game's back ("" when there is no row).
std::string row(const fs::path& file, const std::string& key) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT coalesce(ival, sval) FROM kv WHERE key = ?1", -1, &q, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(q, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(q) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        }
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return out;
}

constexpr const char* kTable =
    "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT, CHECK ((ival IS NULL) <> (sval IS "
    "NULL)));";

// What one run left behind for a case to judge. A status of -1 means the program did not exit by
// itself, for example because a signal ended it.
struct Outcome {
    int status = -1;
    std::string err;
    nlohmann::json dump;  // null when the run wrote none
    // Counts line ends, so a last line without its newline is not counted: "a\nb" gives 1.
    size_t lines() const { return size_t(std::count(err.begin(), err.end(), '\n')); }
    bool says(const std::string& text) const { return err.find(text) != std::string::npos; }
};

// One row of the table below. The fixture calls prepare on the empty folder, runs the program
// once, then hands check the same folder and the outcome. The name ends up in the test name and
// the scratch path, so it must be unique and made of letters, digits or underscores.
struct Probe {
    const char* name;
    // Makes the data folder (it exists, empty) what the case is about.
    std::function<void(const fs::path& data)> prepare;
    bool asNobody = false;  // when we are root: a read-only file must not be writable to us
    std::function<void(const fs::path& data, const Outcome& run)> check;
};

// googletest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const Probe& p, std::ostream* os) { *os << p.name; }

class StoreProbes : public testing::TestWithParam<Probe> {
protected:
    fs::path dir, data, out;
    void SetUp() override {
        std::string name = GetParam().name;
        dir = fs::temp_directory_path() / ("convoy-probe-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        data = dir / "data";
        out = dir / "out";
        fs::create_directories(data);
        fs::create_directories(out);
        // An unprivileged run reads the assets and writes its dump here.
        fs::permissions(dir, fs::perms(0755));
        fs::permissions(out, fs::perms(0777));
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(data, fs::perms(0755), ec);
        fs::remove_all(dir, ec);
    }
    Outcome play(bool asNobody) {
        std::string prefix;
        if (asNobody && geteuid() == 0) {
            prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
            for (const auto& e : fs::recursive_directory_iterator(data))
                if (lchown(e.path().c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown " << e.path();
            if (chown(data.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown " << data;
        }
        const fs::path dump = out / "dump.json";
        const std::string cmd = prefix + "'" CONVOY_BINARY "' --headless --scene 'Level 1' --seconds 0.3 --assets '" +
                                std::string(CONVOY_SOURCE_DIR) + "/assets' --data-dir '" + data.string() +
                                "' --dump '" + dump.string() + "' >/dev/null 2>'" + (dir / "err").string() + "'";
        const int raw = std::system(cmd.c_str());
        Outcome r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.err = slurp(dir / "err");
        if (fs::exists(dump)) r.dump = nlohmann::json::parse(slurp(dump));
        return r;
    }
};

TEST_P(StoreProbes, TheRunSaysWhatItMustAndKeepsWhatItMust) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    GetParam().prepare(data);
    const Outcome r = play(GetParam().asNobody);
    // Attaches the program's stderr to every failure reported inside check.
    SCOPED_TRACE(r.err);
    GetParam().check(data, r);
}

fs::path storeOf(const fs::path& data) { return data / "progress.sqlite"; }

// Lists stores that were moved out of the way, recognised by ".corrupt-" in the name. Most cases
// expect none; an entry elsewhere means the game gave up on a file it should have left in place.
std::vector<fs::path> asides(const fs::path& data) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(data))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos) found.push_back(e.path());
    return found;
}

// Does not begin with the SQLite header, so the file is no database. It is kept as a constant so
// the set-aside copy can be compared byte for byte.
const std::string kGarbage(4096, '\x5a');

INSTANTIATE_TEST_SUITE_P(
    Table, StoreProbes,
    testing::Values(
        Probe{"freshFolder", [](const fs::path&) {}, false,
              [](const fs::path& data, const Outcome& r) {
                  EXPECT_EQ(r.status, 0);
                  EXPECT_EQ(r.err, "");
                  EXPECT_EQ(r.dump["store"]["levelOneCounter"], 2);
                  EXPECT_EQ(r.dump["store"]["MarketLevel"], "Level 1");
                  EXPECT_EQ(row(storeOf(data), "levelOneCounter"), "2");
              }},
        Probe{"counterAtTheTop",
              [](const fs::path& data) {
                  sql(storeOf(data),
                      std::string(kTable) + "INSERT INTO kv VALUES('levelOneCounter', 2147483647, NULL);");
              },
              false,
              [](const fs::path& data, const Outcome& r) {
                  EXPECT_EQ(r.status, 0);
                  EXPECT_EQ(r.err, "");
                  EXPECT_EQ(r.dump["store"]["levelOneCounter"], 2147483647);
                  EXPECT_EQ(row(storeOf(data), "levelOneCounter"), "2147483647");
              }},
        Probe{"notADatabase", [](const fs::path& data) { std::ofstream(storeOf(data), std::ios::binary) << kGarbage; },
              false,
              [](const fs::path& data, const Outcome& r) {
                  EXPECT_EQ(r.status, 0);
                  EXPECT_EQ(r.lines(), 1u);
                  EXPECT_TRUE(r.says("kept it as"));
                  const auto aside = asides(data);
                  ASSERT_EQ(aside.size(), 1u);
                  EXPECT_TRUE(slurp(aside[0]) == kGarbage);
                  EXPECT_EQ(row(storeOf(data), "levelOneCounter"), "2");
              }},
        Probe{"aValueOutOfRange",
              [](const fs::path& data) {
                  sql(storeOf(data),
                      std::string("CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT);") +
                          "INSERT INTO kv VALUES('AvailableMoney', 9999999999, NULL);"
                          "INSERT INTO kv VALUES('levelOneCounter', 4, NULL);");
              },
              false,
              [](const fs::path& data, const Outcome& r) {
                  EXPECT_EQ(r.status, 0);
                  EXPECT_EQ(r.lines(), 1u);
                  EXPECT_TRUE(r.says("\"AvailableMoney\""));
                  EXPECT_FALSE(r.dump["store"].contains("AvailableMoney"));
                  EXPECT_EQ(r.dump["store"]["levelOneCounter"], 5);
                  EXPECT_EQ(row(storeOf(data), "AvailableMoney"), "9999999999");
                  EXPECT_TRUE(asides(data).empty());
              }},
        Probe{"anotherProgramsDatabase",
              [](const fs::path& data) { sql(storeOf(data), "CREATE TABLE scores(name TEXT, score INTEGER);"); }, false,
              [](const fs::path& data, const Outcome& r) {
                  EXPECT_EQ(r.status, 2);
                  EXPECT_TRUE(r.says("left as it is"));
                  EXPECT_TRUE(r.says("convoy: progress could not be saved ("));
                  EXPECT_EQ(r.dump["store"]["levelOneCounter"], 2);
                  EXPECT_TRUE(asides(data).empty());
                  sql(storeOf(data), "INSERT INTO scores VALUES('still', 1)");
              }},
        Probe{"savesRefused",
              [](const fs::path& data) {
                  sql(storeOf(data),
                      std::string(kTable) +
                          "INSERT INTO kv VALUES('AvailableMoney', 50, NULL);"
                          "CREATE TRIGGER refuse BEFORE INSERT ON kv BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
              },
              false,
              [](const fs::path& data, const Outcome& r) {
                  EXPECT_EQ(r.status, 2);
                  EXPECT_TRUE(r.says("warning: progress store: could not save \"levelOneCounter\": disk full"));
                  EXPECT_TRUE(r.says("warning: progress store: could not save \"MarketLevel\": disk full"));
                  EXPECT_TRUE(r.says("convoy: progress could not be saved (\""));
                  // The hooks that wrote went on: the counter, the selection, the money read.
                  EXPECT_EQ(r.dump["store"]["levelOneCounter"], 2);
                  EXPECT_EQ(r.dump["store"]["Car0Selected"], 1);
                  EXPECT_EQ(r.dump["store"]["AvailableMoney"], 50);
                  EXPECT_EQ(row(storeOf(data), "levelOneCounter"), "");
              }},
        Probe{"readOnlyStore",
              [](const fs::path& data) {
                  sql(storeOf(data), std::string(kTable) +
                                         "INSERT INTO kv VALUES('AvailableMoney', 77, NULL);"
                                         "INSERT INTO kv VALUES('levelOneCounter', 6, NULL);");
                  fs::permissions(storeOf(data), fs::perms(0444));
              },
              true,
              [](const fs::path& data, const Outcome& r) {
                  EXPECT_EQ(r.status, 2);
                  EXPECT_TRUE(r.says("cannot be written"));
                  EXPECT_EQ(r.dump["store"]["AvailableMoney"], 77);
                  EXPECT_EQ(r.dump["store"]["levelOneCounter"], 7);
                  EXPECT_EQ(row(storeOf(data), "levelOneCounter"), "6");
                  EXPECT_TRUE(asides(data).empty());
                  EXPECT_TRUE(fs::exists(storeOf(data)));
              }},
        Probe{"aFolderInItsPlace", [](const fs::path& data) { fs::create_directory(storeOf(data)); }, false,
              [](const fs::path& data, const Outcome& r) {
                  EXPECT_EQ(r.status, 2);
                  EXPECT_EQ(r.err, "convoy: cannot open the saved progress: progress store " + storeOf(data).string() +
                                       " is a folder\n");
                  EXPECT_TRUE(fs::is_directory(storeOf(data)));
              }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreProbe, ASecondCopyOnTheSameFolderExitsTwoNamingItAndTouchesNothing) {
    SKIP_UNDER_NODE(convoy::test::node::kProgram);
    const fs::path dir = fs::temp_directory_path() / ("convoy-probe-" + std::to_string(::getpid()) + "-second");
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The first copy, as far as the folder can tell.
    const int fd = ::open((dir / "convoy.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::string cmd = "'" CONVOY_BINARY "' --headless --scene 'Level 1' --seconds 0.3 --assets '" +
                            std::string(CONVOY_SOURCE_DIR) + "/assets' --data-dir '" + dir.string() + "' 2>'" +
                            (dir / "err").string() + "'";
    int raw = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << raw;
    EXPECT_EQ(slurp(dir / "err"),
              "convoy: the data folder " + dir.string() + " is in use by another copy of the game\n");
    EXPECT_FALSE(fs::exists(dir / "progress.sqlite"));
    ::close(fd);
    raw = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw << slurp(dir / "err");
    EXPECT_TRUE(fs::exists(dir / "progress.sqlite"));
    fs::remove_all(dir);
}

}  // namespace
