#include "platform/store/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace convoy {
namespace {

namespace fs = std::filesystem;

fs::path makeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "convoy-store-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Runs SQL on a file behind the store's back, the way another program would.
void runSql(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

std::vector<fs::path> asideFiles(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.find(".corrupt-") != std::string::npos && name.find("-wal") == std::string::npos &&
            name.find("-shm") == std::string::npos)
            found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override { dir = makeTempDir(); file = dir / "progress.sqlite"; }
    void TearDown() override { fs::remove_all(dir); }
    std::unique_ptr<Store> openQuiet() {
        std::string warning;
        auto store = Store::open(file, &warning);
        EXPECT_EQ(warning, "");
        return store;
    }
    fs::path dir;
    fs::path file;
};

// The same behaviour is expected of the file store and the in-memory one.
enum class Backend { File, Memory };

class StoreTest : public TempDirTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        store = make();
    }
    std::unique_ptr<Store> make() { return GetParam() == Backend::File ? openQuiet() : Store::inMemory(); }
    // For the file store, close and reopen; the in-memory one keeps its values as they are.
    void reopen() {
        if (GetParam() == Backend::File) {
            store.reset();
            store = openQuiet();
        }
    }
    std::unique_ptr<Store> store;
};

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values(Backend::File, Backend::Memory),
                         [](const auto& info) { return info.param == Backend::File ? "File" : "Memory"; });

struct ReadCase {
    const char* name;
    std::optional<StoreValue> stored;  // what "Key" holds, if anything
    bool has;
    int32_t getInt;
    int32_t getIntFallback7;
    std::string getString;
    std::string getStringFallback;
};

TEST_P(StoreTest, ReadsAnswerWithTheFallbackWhenAbsentOrOfTheOtherKind) {
    const ReadCase cases[] = {
        {"absent", std::nullopt, false, 0, 7, "", "fb"},
        {"int", StoreValue(int32_t(42)), true, 42, 42, "", "fb"},
        {"int zero", StoreValue(int32_t(0)), true, 0, 0, "", "fb"},
        {"string", StoreValue(std::string("Level 3")), true, 0, 7, "Level 3", "Level 3"},
        {"empty string", StoreValue(std::string()), true, 0, 7, "", ""},
        {"string of digits", StoreValue(std::string("12")), true, 0, 7, "12", "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->eraseAll();
        if (c.stored) {
            if (auto* i = std::get_if<int32_t>(&*c.stored)) store->setInt("Key", *i);
            else store->setString("Key", std::get<std::string>(*c.stored));
        }
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(store->has("Key"), c.has);
            EXPECT_EQ(store->getInt("Key"), c.getInt);
            EXPECT_EQ(store->getInt("Key", 7), c.getIntFallback7);
            EXPECT_EQ(store->getString("Key"), c.getString);
            EXPECT_EQ(store->getString("Key", "fb"), c.getStringFallback);
            EXPECT_FALSE(store->has("Other"));
            reopen();
        }
    }
}

TEST_P(StoreTest, AKeyChangesKindWhenOverwritten) {
    store->setInt("MarketLevel", 5);
    store->setString("MarketLevel", "Level 2");
    EXPECT_EQ(store->getString("MarketLevel"), "Level 2");
    EXPECT_EQ(store->getInt("MarketLevel", -1), -1);
    reopen();
    EXPECT_EQ(store->getString("MarketLevel"), "Level 2");
    store->setInt("MarketLevel", 9);
    EXPECT_EQ(store->getInt("MarketLevel"), 9);
    EXPECT_EQ(store->getString("MarketLevel"), "");
    EXPECT_EQ(store->getString("MarketLevel", "none"), "none");
    reopen();
    EXPECT_EQ(store->getInt("MarketLevel"), 9);
    EXPECT_EQ(store->entries().size(), 1u);
}

TEST_P(StoreTest, KeysAreCaseSensitive) {
    store->setInt("Car0Selected", 1);
    store->setInt("car0selected", 2);
    store->setString("CAR0SELECTED", "three");
    reopen();
    EXPECT_EQ(store->getInt("Car0Selected"), 1);
    EXPECT_EQ(store->getInt("car0selected"), 2);
    EXPECT_EQ(store->getString("CAR0SELECTED"), "three");
    EXPECT_FALSE(store->has("Car0selected"));
    EXPECT_EQ(store->entries().size(), 3u);
}

TEST_P(StoreTest, EraseAllLeavesAFreshStoreThatTakesNewValues) {
    store->setInt("AvailableMoney", 500);
    store->setInt("Tutorial", 1);
    store->setString("MarketLevel", "Level 4");
    store->eraseAll();
    EXPECT_FALSE(store->has("AvailableMoney"));
    EXPECT_EQ(store->getInt("CurrentLevel", 1), 1);
    EXPECT_EQ(store->getString("MarketLevel"), "");
    EXPECT_TRUE(store->entries().empty());
    reopen();
    EXPECT_TRUE(store->entries().empty());
    store->setInt("AvailableMoney", 30);
    store->setString("MarketLevel", "Level 1");
    reopen();
    EXPECT_EQ(store->getInt("AvailableMoney"), 30);
    EXPECT_EQ(store->getString("MarketLevel"), "Level 1");
    EXPECT_FALSE(store->has("Tutorial"));
}

TEST_P(StoreTest, EntriesAreSortedByKey) {
    store->setInt("levelTwoCounter", 3);
    store->setString("MarketLevel", "Level 2");
    store->setInt("AvailableMoney", 10);
    store->setInt("Car1", 1);
    reopen();
    using Entries = std::vector<std::pair<std::string, StoreValue>>;
    EXPECT_EQ(store->entries(), (Entries{{"AvailableMoney", int32_t(10)},
                                         {"Car1", int32_t(1)},
                                         {"MarketLevel", std::string("Level 2")},
                                         {"levelTwoCounter", int32_t(3)}}));
}

TEST_P(StoreTest, IntegersKeepTheirFullRange) {
    const int32_t values[] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min() + 1, -1, 0, 1,
                              std::numeric_limits<int32_t>::max() - 1, std::numeric_limits<int32_t>::max()};
    for (size_t i = 0; i < std::size(values); ++i) store->setInt("v" + std::to_string(i), values[i]);
    reopen();
    for (size_t i = 0; i < std::size(values); ++i) {
        EXPECT_TRUE(store->has("v" + std::to_string(i)));
        EXPECT_EQ(store->getInt("v" + std::to_string(i), 12345), values[i]) << i;
    }
}

TEST_P(StoreTest, KeysAndValuesAreStoredVerbatim) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"it's", "O'Brien"},
        {"a\"b", "say \"hi\""},
        {"x; DROP TABLE kv; --", "'); DELETE FROM kv; --"},
        {"Robert'); DROP TABLE kv;--", "?1 ?2 :key @v $x"},
        {"ключ", "значение"},
        {"車🚗", "🚚🚚🚚"},
        {"", "empty key"},
        {"nul\0inside"s, "value\0with nul"s},
        {"trailing space ", " leading"},
        {std::string(2000, 'k'), std::string(100000, 'v')},
    };
    for (const auto& [key, value] : cases) store->setString(key, value);
    store->setInt("it's an int", -7);
    reopen();
    EXPECT_EQ(store->entries().size(), std::size(cases) + 1);
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key.substr(0, 40));
        EXPECT_TRUE(store->has(key));
        EXPECT_EQ(store->getString(key), value);
    }
    EXPECT_EQ(store->getInt("it's an int"), -7);
    EXPECT_FALSE(store->has("nul"));
    EXPECT_FALSE(store->has("trailing space"));
}

struct Seen {
    StoreChange::Kind kind;
    std::string key;
    int32_t intValue;
    std::string stringValue;
    bool operator==(const Seen&) const = default;
};

TEST_P(StoreTest, TheObserverSeesEveryWriteAndErase) {
    std::vector<Seen> seen;
    store->setObserver([&](const StoreChange& c) {
        // The new value is already readable when the observer runs.
        if (c.kind == StoreChange::Kind::SetInt) {
            EXPECT_EQ(store->getInt(c.key, -999), c.intValue);
        } else if (c.kind == StoreChange::Kind::SetString) {
            EXPECT_EQ(store->getString(c.key), c.stringValue);
        } else {
            EXPECT_TRUE(store->entries().empty());
        }
        seen.push_back({c.kind, std::string(c.key), c.intValue, std::string(c.stringValue)});
    });
    store->setInt("AvailableMoney", 10);
    store->setInt("AvailableMoney", 10);  // the same value again is still a write
    store->setString("MarketLevel", "Level 1");
    store->eraseAll();
    store->setInt("Car0Selected", -3);
    using K = StoreChange::Kind;
    EXPECT_EQ(seen, (std::vector<Seen>{{K::SetInt, "AvailableMoney", 10, ""},
                                       {K::SetInt, "AvailableMoney", 10, ""},
                                       {K::SetString, "MarketLevel", 0, "Level 1"},
                                       {K::EraseAll, "", 0, ""},
                                       {K::SetInt, "Car0Selected", -3, ""}}));
    store->setObserver(nullptr);
    store->setInt("Tutorial", 1);
    EXPECT_EQ(seen.size(), 5u);
}

TEST(StoreCurrent, DefaultsToAnInMemoryStoreAndFollowsSetCurrent) {
    Store& fallback = Store::current();
    fallback.eraseAll();
    fallback.setInt("AvailableMoney", 3);
    EXPECT_EQ(Store::current().getInt("AvailableMoney"), 3);
    {
        auto mine = Store::inMemory();
        Store::setCurrent(mine.get());
        EXPECT_EQ(&Store::current(), mine.get());
        EXPECT_FALSE(Store::current().has("AvailableMoney"));
        Store::current().setInt("AvailableMoney", 8);
        EXPECT_EQ(mine->getInt("AvailableMoney"), 8);
        // Destroying the current store must not leave current() dangling.
    }
    EXPECT_EQ(&Store::current(), &fallback);
    EXPECT_EQ(Store::current().getInt("AvailableMoney"), 3);
    auto other = Store::inMemory();
    Store::setCurrent(other.get());
    Store::setCurrent(nullptr);
    EXPECT_EQ(&Store::current(), &fallback);
    fallback.eraseAll();
}

using StoreFileTest = TempDirTest;

TEST_F(StoreFileTest, AFailedWriteThrowsAndLeavesTheOldValue) {
    auto store = openQuiet();
    store->setInt("AvailableMoney", 100);
    store->setString("MarketLevel", "Level 2");
    int observed = 0;
    store->setObserver([&](const StoreChange&) { ++observed; });
    // Another program makes the file refuse writes from now on.
    runSql(file, "CREATE TRIGGER refuse_insert BEFORE INSERT ON kv BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                 "CREATE TRIGGER refuse_delete BEFORE DELETE ON kv BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_THROW(store->setInt("AvailableMoney", 50), StoreError);
    EXPECT_THROW(store->setString("AvailableMoney", "fifty"), StoreError);
    EXPECT_THROW(store->setInt("NewKey", 1), StoreError);
    EXPECT_THROW(store->eraseAll(), StoreError);
    EXPECT_EQ(store->getInt("AvailableMoney"), 100);
    EXPECT_EQ(store->getString("MarketLevel"), "Level 2");
    EXPECT_FALSE(store->has("NewKey"));
    EXPECT_EQ(store->entries().size(), 2u);
    EXPECT_EQ(observed, 0);
    // Rewriting the value already held needs nothing from the file, and is still reported.
    EXPECT_NO_THROW(store->setInt("AvailableMoney", 100));
    EXPECT_NO_THROW(store->setString("MarketLevel", "Level 2"));
    EXPECT_EQ(observed, 2);
    // A StoreError is a runtime_error with a message naming the key.
    try {
        store->setInt("NewKey", 1);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("NewKey"), std::string::npos) << e.what();
    }
    // Once the file takes writes again, so does the store.
    runSql(file, "DROP TRIGGER refuse_insert; DROP TRIGGER refuse_delete;");
    store->setInt("AvailableMoney", 50);
    EXPECT_EQ(store->getInt("AvailableMoney"), 50);
    EXPECT_EQ(observed, 3);
    store.reset();
    EXPECT_EQ(openQuiet()->getInt("AvailableMoney"), 50);
}

TEST_F(StoreFileTest, WritesTheProcessReportedSurviveSigkill) {
    constexpr int N = 200;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        std::unique_ptr<Store> store;
        try {
            store = Store::open(file);
        } catch (...) {
            _exit(3);
        }
        // Keep writing past N so the kill lands in the middle of a write.
        for (int32_t i = 0;; ++i) {
            store->setInt("key" + std::to_string(i), i * 7 - 3);
            if (i % 3 == 0) store->setString("text" + std::to_string(i), "value " + std::to_string(i));
            if (write(fds[1], &i, sizeof i) != sizeof i) _exit(4);
        }
    }
    close(fds[1]);
    int32_t reported = -1;
    for (int n = 0; n < N; ++n) {
        ssize_t got = read(fds[0], &reported, sizeof reported);
        if (got != sizeof reported) break;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_EQ(reported, N - 1) << "the child stopped early, status " << status;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    auto store = openQuiet();
    for (int32_t i = 0; i < N; ++i) {
        ASSERT_EQ(store->getInt("key" + std::to_string(i), INT32_MIN), i * 7 - 3) << i;
        if (i % 3 == 0) {
            ASSERT_EQ(store->getString("text" + std::to_string(i)), "value " + std::to_string(i)) << i;
        }
    }
}

std::string randomBytes(size_t n) {
    std::mt19937 rng(12345);
    std::string bytes(n, '\0');
    for (auto& b : bytes) b = char(rng());
    return bytes;
}

struct CorruptCase {
    const char* name;
    std::function<void(const fs::path&)> make;
};

TEST_F(StoreFileTest, AnUnusableFileIsKeptAsideAndAFreshStoreStarts) {
    const CorruptCase cases[] = {
        {"random bytes", [](const fs::path& f) { writeBytes(f, randomBytes(8192)); }},
        {"text", [](const fs::path& f) { writeBytes(f, "AvailableMoney=100\n"); }},
        {"foreign schema",
         [](const fs::path& f) { runSql(f, "CREATE TABLE scores(name TEXT, score INTEGER); INSERT INTO scores VALUES('a', 1);"); }},
        {"our table plus another",
         [](const fs::path& f) {
             runSql(f, "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT); CREATE TABLE extra(x);");
         }},
        {"kv with wrong columns",
         [](const fs::path& f) { runSql(f, "CREATE TABLE kv(key TEXT PRIMARY KEY, value BLOB); INSERT INTO kv VALUES('a', x'00');"); }},
        {"kv row with both values",
         [](const fs::path& f) {
             runSql(f, "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT);"
                       "INSERT INTO kv VALUES('Car1', 1, 'one');");
         }},
        {"kv integer out of range",
         [](const fs::path& f) {
             runSql(f, "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT);"
                       "INSERT INTO kv VALUES('AvailableMoney', 9999999999, NULL);");
         }},
        {"truncated store",
         [](const fs::path& f) {
             runSql(f, "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT);"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                       " INSERT INTO kv SELECT 'key' || i, NULL, printf('%.200c', 'x') FROM n;");
             fs::resize_file(f, fs::file_size(f) / 2);
         }},
        {"a directory", [](const fs::path& f) { fs::create_directory(f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directory(dir);
        c.make(file);
        const bool isDir = fs::is_directory(file);
        const std::string before = isDir ? "" : readBytes(file);

        std::string warning;
        auto store = Store::open(file, &warning);
        EXPECT_NE(warning, "");
        EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;

        auto aside = asideFiles(dir);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(aside[0].filename().string().rfind("progress.sqlite.corrupt-", 0), 0u) << aside[0];
        EXPECT_NE(warning.find(aside[0].string()), std::string::npos) << warning;
        if (isDir) EXPECT_TRUE(fs::is_directory(aside[0]));
        else EXPECT_EQ(readBytes(aside[0]), before);

        EXPECT_TRUE(store->entries().empty());
        store->setInt("AvailableMoney", 25);
        store->setString("MarketLevel", "Level 1");
        store.reset();
        store = openQuiet();
        EXPECT_EQ(store->getInt("AvailableMoney"), 25);
        EXPECT_EQ(store->getString("MarketLevel"), "Level 1");
        EXPECT_EQ(asideFiles(dir).size(), 1u);
    }
}

TEST_F(StoreFileTest, RepeatedCorruptionGetsDistinctAsideNames) {
    const std::string first = randomBytes(4096), second = "second bad file";
    writeBytes(file, first);
    std::string warning;
    Store::open(file, &warning).reset();
    EXPECT_NE(warning, "");
    writeBytes(file, second);
    Store::open(file, &warning).reset();
    EXPECT_NE(warning, "");
    auto aside = asideFiles(dir);
    ASSERT_EQ(aside.size(), 2u);
    std::vector<std::string> contents{readBytes(aside[0]), readBytes(aside[1])};
    std::sort(contents.begin(), contents.end());
    std::vector<std::string> expected{first, second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(contents, expected);
}

TEST_F(StoreFileTest, TheAsideFileKeepsWhatWasStillInItsJournal) {
    // Another program's database, left as a crash leaves it: its rows only in the journal.
    fs::path other = dir / "other.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           "CREATE TABLE scores(name TEXT, score INTEGER); INSERT INTO scores VALUES('kept', 77);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    fs::copy_file(other, file);
    fs::copy_file(other.string() + "-wal", file.string() + "-wal");
    sqlite3_close(db);
    fs::remove(other);

    std::string warning;
    auto store = Store::open(file, &warning);
    EXPECT_NE(warning, "");
    EXPECT_TRUE(store->entries().empty());
    store->setInt("Tutorial", 1);
    store.reset();
    EXPECT_EQ(openQuiet()->getInt("Tutorial"), 1);

    auto aside = asideFiles(dir);
    ASSERT_EQ(aside.size(), 1u);
    ASSERT_EQ(sqlite3_open_v2(aside[0].c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name, score FROM scores", -1, &q, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), "kept");
    EXPECT_EQ(sqlite3_column_int(q, 1), 77);
    sqlite3_finalize(q);
    sqlite3_close(db);
}

TEST_F(StoreFileTest, AnEmptyFileOrMissingDirectoryIsANewStore) {
    writeBytes(file, "");
    auto store = openQuiet();
    EXPECT_TRUE(store->entries().empty());
    store->setInt("CurrentLevel", 2);
    EXPECT_TRUE(asideFiles(dir).empty());

    fs::path nested = dir / "a" / "b" / "progress.sqlite";
    auto deep = Store::open(nested);
    deep->setInt("CurrentLevel", 4);
    deep.reset();
    EXPECT_EQ(Store::open(nested)->getInt("CurrentLevel"), 4);
}

TEST_F(StoreFileTest, AGoodFileClearsAnOldWarning) {
    openQuiet()->setInt("AvailableMoney", 1);
    std::string warning = "left over";
    auto store = Store::open(file, &warning);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(store->getInt("AvailableMoney"), 1);
    // Opening a good store changes nothing of what it holds.
    EXPECT_EQ(store->entries().size(), 1u);
}

TEST_F(StoreFileTest, ThrowsWhenNoStoreCanBeMade) {
    writeBytes(dir / "plain", "a file, not a directory");
    std::string warning;
    EXPECT_THROW(Store::open(dir / "plain" / "progress.sqlite", &warning), StoreError);
    EXPECT_EQ(readBytes(dir / "plain"), "a file, not a directory");
}

} // namespace
} // namespace convoy
