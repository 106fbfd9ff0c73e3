#include "platform/store/store.h"
#include "platform/store/folder_lock.h"
#include "support/node_skip.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace convoy {
namespace {

namespace fs = std::filesystem;

// mkdtemp replaces the six X characters in place and creates the folder in the same step, so two
// processes cannot get the same one. The folder is open to its owner only (mode 0700).
fs::path makeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "convoy-store-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Binary mode, with no line-end conversion. A file that cannot be opened gives an empty string.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Runs SQL on a file behind the store's back, the way another program would.
void runSql(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The message belongs to SQLite and is copied before it is freed. The check comes after the
    // close, because a failing ASSERT returns at once and would leave the connection open.
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Finds the databases that were put aside, without their -wal and -shm companions, so one damaged
// file counts once. A directory is listed in no fixed order, hence the sort.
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
    void SetUp() override {
        dir = makeTempDir();
        file = dir / "progress.sqlite";
    }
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

// Runs each TEST_P once per backend. WithParamInterface adds the parameter to a fixture that is
// already a Test through TempDirTest.
class StoreTest : public TempDirTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override {
        // The base class comes first: make() needs the file path that it sets.
        TempDirTest::SetUp();
        store = make();
    }
    std::unique_ptr<Store> make() { return GetParam() == Backend::File ? openQuiet() : Store::inMemory(); }
    // For the file store, close and reopen; the in-memory one keeps its values as they are.
    void reopen() {
        if (GetParam() == Backend::File) {
            // Closed before the new one is opened, so the values read afterwards can only come
            // from the file and two stores are not open on it at once.
            store.reset();
            store = openQuiet();
        }
    }
    std::unique_ptr<Store> store;
};

// Ends the test names in File or Memory instead of 0 or 1.
INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values(Backend::File, Backend::Memory),
                         [](const auto& info) { return info.param == Backend::File ? "File" : "Memory"; });

// One stored value and the answers to four reads of it: as a number and as text, each without and
// with a fallback.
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
    // A read of the other kind answers like an absent key: the text "12" read as a number gives 0,
    // or the fallback 7, and not 12. A stored 0 or empty text is a value, so there the fallback
    // stays unused.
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
            // get_if gives null when the variant holds the other kind, so this picks the setter
            // that matches the stored value.
            if (auto* i = std::get_if<int32_t>(&*c.stored)) store->setInt("Key", *i);
            else store->setString("Key", std::get<std::string>(*c.stored));
        }
        // The first pass reads the store that was just written, the second one that has been
        // reopened.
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
    // The old number must not remain behind the text: read as a number, the key now gives the
    // fallback.
    EXPECT_EQ(store->getInt("MarketLevel", -1), -1);
    reopen();
    EXPECT_EQ(store->getString("MarketLevel"), "Level 2");
    store->setInt("MarketLevel", 9);
    EXPECT_EQ(store->getInt("MarketLevel"), 9);
    EXPECT_EQ(store->getString("MarketLevel"), "");
    EXPECT_EQ(store->getString("MarketLevel", "none"), "none");
    reopen();
    EXPECT_EQ(store->getInt("MarketLevel"), 9);
    // Three writes of two kinds still make one entry.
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
    // A fourth spelling that was not written must not match any of the other three.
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
    // Reopening shows that the erase reached the file and not only the values in memory.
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
    // The order is by character code, so capitals come before small letters and levelTwoCounter
    // follows MarketLevel.
    EXPECT_EQ(store->entries(), (Entries{{"AvailableMoney", int32_t(10)},
                                         {"Car1", int32_t(1)},
                                         {"MarketLevel", std::string("Level 2")},
                                         {"levelTwoCounter", int32_t(3)}}));
}

TEST_P(StoreTest, IntegersKeepTheirFullRange) {
    const int32_t values[] = {
        std::numeric_limits<int32_t>::min(),     std::numeric_limits<int32_t>::min() + 1, -1, 0, 1,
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
    // Quotes, SQL fragments, parameter marks, multi-byte characters, an empty key, outer spaces
    // and long texts. The row with zero bytes needs the s suffix: a plain literal would be cut at
    // the first one, leaving "nul" as the key.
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
    // One more than the table, for the number stored beside it.
    EXPECT_EQ(store->entries().size(), std::size(cases) + 1);
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key.substr(0, 40));
        EXPECT_TRUE(store->has(key));
        EXPECT_EQ(store->getString(key), value);
    }
    EXPECT_EQ(store->getInt("it's an int"), -7);
    // Neither the part before the zero byte nor the key without its trailing space may exist,
    // which shows that nothing was cut or trimmed.
    EXPECT_FALSE(store->has("nul"));
    EXPECT_FALSE(store->has("trailing space"));
}

// Owns copies of a change's texts, so it can be compared after the observer has returned. The
// defaulted comparison lets whole lists be checked at once.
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
    // The fields that do not belong to a kind stay 0 or empty: a text write reports the number 0,
    // an erase reports no key at all.
    EXPECT_EQ(seen, (std::vector<Seen>{{K::SetInt, "AvailableMoney", 10, ""},
                                       {K::SetInt, "AvailableMoney", 10, ""},
                                       {K::SetString, "MarketLevel", 0, "Level 1"},
                                       {K::EraseAll, "", 0, ""},
                                       {K::SetInt, "Car0Selected", -3, ""}}));
    store->setObserver(nullptr);
    store->setInt("Tutorial", 1);
    // Still five: the write made after the observer was taken away is not seen.
    EXPECT_EQ(seen.size(), 5u);
}

TEST(StoreCurrent, DefaultsToAnInMemoryStoreAndFollowsSetCurrent) {
    // With nothing set, current() gives one fallback store that outlives this test. It is emptied
    // before and after so that nothing passes from one test to another.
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
    // Null selects the fallback again, even while the other store still exists.
    Store::setCurrent(nullptr);
    EXPECT_EQ(&Store::current(), &fallback);
    fallback.eraseAll();
}

using StoreFileTest = TempDirTest;

// What the file itself holds, read by another connection: key -> "i:<n>" or "s:<text>".
std::map<std::string, std::string> fileRows(const fs::path& file) {
    std::map<std::string, std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot read " << file;
        return rows;
    }
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, ival, sval FROM kv", -1, &q, nullptr) == SQLITE_OK) {
        while (sqlite3_step(q) == SQLITE_ROW) {
            std::string key(reinterpret_cast<const char*>(sqlite3_column_blob(q, 0)),
                            size_t(sqlite3_column_bytes(q, 0)));
            const int ival = sqlite3_column_type(q, 1), sval = sqlite3_column_type(q, 2);
            if (ival == SQLITE_INTEGER && sval == SQLITE_NULL)
                rows[key] = "i:" + std::to_string(sqlite3_column_int64(q, 1));
            else if (ival == SQLITE_NULL && sval == SQLITE_TEXT)
                rows[key] = "s:" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, 2)));
            else rows[key] = "other:" + std::to_string(ival) + "/" + std::to_string(sval);
        }
    } else {
        ADD_FAILURE() << "no kv table in " << file;
    }
    sqlite3_finalize(q);
    sqlite3_close(db);
    return rows;
}

using Rows = std::map<std::string, std::string>;

// Makes SQLite itself turn down each insert and delete on kv, with a message the tests can look
// for, while reads go on working. A write to an existing key is refused as well.
constexpr const char* kRefuseWrites =
    "CREATE TRIGGER refuse_insert BEFORE INSERT ON kv BEGIN SELECT RAISE(ABORT, 'refused'); END;"
    "CREATE TRIGGER refuse_delete BEFORE DELETE ON kv BEGIN SELECT RAISE(ABORT, 'refused'); END;";
// Has to run before the refusing triggers can be set a second time: creating a trigger whose name
// exists is an error.
constexpr const char* kTakeWrites = "DROP TRIGGER refuse_insert; DROP TRIGGER refuse_delete;";

TEST_F(StoreFileTest, AFailedWriteIsKeptWarnedOnceAndRetriedWithTheNextWrite) {
    auto store = openQuiet();
    store->setInt("AvailableMoney", 100);
    store->setString("MarketLevel", "Level 2");
    std::vector<std::string> warnings;
    store->setWarningSink([&](const std::string& line) { warnings.push_back(line); });
    int observed = 0;
    store->setObserver([&](const StoreChange&) { ++observed; });
    // Another program makes the file refuse writes from now on.
    runSql(file, kRefuseWrites);

    // Nothing throws, and every later read sees the new value.
    EXPECT_NO_THROW(store->setInt("AvailableMoney", 50));
    EXPECT_EQ(store->getInt("AvailableMoney"), 50);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("\"AvailableMoney\""), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("refused"), std::string::npos) << warnings[0];
    EXPECT_NE(store->lastError().find("refused"), std::string::npos) << store->lastError();
    // A key already pending is not warned about again; a new one is.
    store->setInt("AvailableMoney", 40);
    store->setString("AvailableMoney", "forty");
    store->setInt("NewKey", 1);
    EXPECT_EQ(store->getString("AvailableMoney"), "forty");
    EXPECT_EQ(store->getInt("NewKey"), 1);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[1].find("\"NewKey\""), std::string::npos) << warnings[1];
    EXPECT_EQ(warnings[0].find('\n'), std::string::npos);
    EXPECT_EQ(observed, 4);
    EXPECT_TRUE(store->hasUnsaved());
    EXPECT_EQ(store->unsavedKeys(), (std::vector<std::string>{"AvailableMoney", "NewKey"}));
    EXPECT_EQ(fileRows(file), (Rows{{"AvailableMoney", "i:100"}, {"MarketLevel", "s:Level 2"}}));
    EXPECT_FALSE(store->flush());
    EXPECT_EQ(warnings.size(), 2u);

    // Once the file takes writes again, the next write carries everything pending.
    runSql(file, kTakeWrites);
    store->setInt("Tutorial", 1);
    EXPECT_FALSE(store->hasUnsaved());
    EXPECT_EQ(store->lastError(), "");
    EXPECT_EQ(
        fileRows(file),
        (Rows{{"AvailableMoney", "s:forty"}, {"MarketLevel", "s:Level 2"}, {"NewKey", "i:1"}, {"Tutorial", "i:1"}}));

    // ... or flush(), as at exit. A key that fails again after a success is warned again.
    runSql(file, kRefuseWrites);
    store->setInt("Tutorial", 0);
    EXPECT_EQ(warnings.size(), 3u);
    runSql(file, kTakeWrites);
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(fileRows(file)["Tutorial"], "i:0");
    store.reset();
    EXPECT_EQ(openQuiet()->getString("AvailableMoney"), "forty");
}

// What the file held each time the after-commit hook ran (the browser copies it then).
std::vector<Rows> g_rowsAtCommit;
// The hook takes no arguments, so the path and the results pass through globals. This one points
// into the running fixture and is reset to null before the test ends.
const fs::path* g_hookFile = nullptr;
// Reads through a connection of its own, which sees only what has been committed by the time the
// hook runs.
void recordCommit() { g_rowsAtCommit.push_back(fileRows(*g_hookFile)); }

TEST_F(StoreFileTest, TheAfterCommitHookRunsOnceTheFileHoldsEachCommitAndNotForWhatStaysUnsaved) {
    auto store = openQuiet();
    store->setWarningSink([](const std::string&) {});
    g_rowsAtCommit.clear();
    g_hookFile = &file;
    Store::setAfterCommit(&recordCommit);
    store->setInt("AvailableMoney", 100);
    store->setInt("AvailableMoney", 100);  // held already: nothing to commit
    StoreBatch purchase;
    purchase.setInt("AvailableMoney", 40).setInt("car1", 1);
    store->commit(purchase);
    runSql(file, kRefuseWrites);
    store->setString("MarketLevel", "Level 2");  // refused: stays unsaved
    EXPECT_FALSE(store->flush());
    runSql(file, kTakeWrites);
    EXPECT_TRUE(store->flush());  // the retry that gets through
    store->eraseAll();
    // In memory there is no file to copy.
    auto memory = Store::inMemory();
    memory->setInt("AvailableMoney", 1);
    Store::setAfterCommit(nullptr);
    store->setInt("AfterReset", 1);
    g_hookFile = nullptr;
    EXPECT_EQ(g_rowsAtCommit,
              (std::vector<Rows>{{{"AvailableMoney", "i:100"}},
                                 {{"AvailableMoney", "i:40"}, {"car1", "i:1"}},
                                 {{"AvailableMoney", "i:40"}, {"MarketLevel", "s:Level 2"}, {"car1", "i:1"}},
                                 {}}));
}

TEST_F(StoreFileTest, AFailedEraseIsOwedAndWritesAfterItStayOnTop) {
    auto store = openQuiet();
    store->setInt("AvailableMoney", 100);
    store->setInt("Car2", 1);
    std::vector<std::string> warnings;
    store->setWarningSink([&](const std::string& line) { warnings.push_back(line); });
    runSql(file, kRefuseWrites);
    // The file refuses, but the store is empty for its readers from here on, and the erase is
    // owed.
    store->eraseAll();
    EXPECT_TRUE(store->entries().empty());
    EXPECT_TRUE(store->hasUnsaved());
    store->setInt("Tutorial", 1);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("erase"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("\"Tutorial\""), std::string::npos) << warnings[1];
    EXPECT_EQ(fileRows(file), (Rows{{"AvailableMoney", "i:100"}, {"Car2", "i:1"}}));
    runSql(file, kTakeWrites);
    // The store is destroyed with the erase still pending: it tries once more on its way out.
    store.reset();
    // The owed erase has to reach the file before the later write. The other way round Tutorial
    // would be lost, and without the erase the two old rows would still be there.
    EXPECT_EQ(fileRows(file), (Rows{{"Tutorial", "i:1"}}));
}

TEST_P(StoreTest, ABatchIsSeenWholeAndReportedWriteByWrite) {
    store->setInt("AvailableMoney", 500);
    std::vector<std::string> seen;
    store->setObserver([&](const StoreChange& c) {
        // Every write of the batch is readable before the first is reported.
        EXPECT_EQ(store->getInt("Car2"), 1);
        EXPECT_EQ(store->getInt("AvailableMoney"), 200);
        seen.push_back(std::string(c.key));
    });
    StoreBatch purchase;
    purchase.setInt("Car2", 1).setInt("AvailableMoney", 200).setString("LastBought", "Truck");
    EXPECT_EQ(purchase.size(), 3u);
    store->commit(purchase);
    // Reported in the order in which the batch was filled, not sorted by key.
    EXPECT_EQ(seen, (std::vector<std::string>{"Car2", "AvailableMoney", "LastBought"}));
    store->setObserver(nullptr);
    reopen();
    EXPECT_EQ(store->getInt("Car2"), 1);
    EXPECT_EQ(store->getInt("AvailableMoney"), 200);
    EXPECT_EQ(store->getString("LastBought"), "Truck");

    // A later write of a key in the same batch wins; an empty batch changes nothing.
    StoreBatch twice;
    // Number, then text, then number again for one key: only the last one, 3, may remain.
    twice.setInt("FillCount", 1).setString("FillCount", "x").setInt("FillCount", 3);
    store->commit(twice);
    store->commit(StoreBatch{});
    reopen();
    EXPECT_EQ(store->getInt("FillCount"), 3);
    // Car2, AvailableMoney, LastBought and FillCount.
    EXPECT_EQ(store->entries().size(), 4u);
    EXPECT_FALSE(store->hasUnsaved());
}

TEST_F(StoreFileTest, ABatchTheFileRefusesInPartLeavesNoneOfItOnDisk) {
    auto store = openQuiet();
    store->setInt("AvailableMoney", 500);
    std::vector<std::string> warnings;
    store->setWarningSink([&](const std::string& line) { warnings.push_back(line); });
    // Only the second write of the purchase is refused.
    runSql(file,
           "CREATE TRIGGER refuse_money BEFORE INSERT ON kv WHEN NEW.key = 'AvailableMoney'"
           " BEGIN SELECT RAISE(ABORT, 'no money'); END;");
    store->commit(StoreBatch().setInt("Car2", 1).setInt("AvailableMoney", 200));
    EXPECT_EQ(store->getInt("Car2"), 1);
    EXPECT_EQ(store->getInt("AvailableMoney"), 200);
    EXPECT_EQ(warnings.size(), 2u);
    EXPECT_EQ(fileRows(file), (Rows{{"AvailableMoney", "i:500"}}));
    // A single write now carries the pending batch with it, and fails whole as well.
    store->setInt("Tutorial", 1);
    EXPECT_EQ(fileRows(file), (Rows{{"AvailableMoney", "i:500"}}));
    runSql(file, "DROP TRIGGER refuse_money;");
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(fileRows(file), (Rows{{"AvailableMoney", "i:200"}, {"Car2", "i:1"}, {"Tutorial", "i:1"}}));
}

// In a child: counts the rows the store's connection writes and kills the process when
// the count reaches g_killAtRow (0: never). Registered for every connection the child opens.
int g_rowsWritten = 0;
int g_killAtRow = 0;
// SQLite calls this for each row as it is changed, before the transaction is committed. The count
// is raised first and so starts at 1, which is why a limit of 0 is not reached. SIGKILL cannot be
// caught, so no destructor or rollback code runs in the child.
void countRow(void*, int, const char*, const char*, sqlite3_int64) {
    if (++g_rowsWritten == g_killAtRow) raise(SIGKILL);
}
// Has the form of an SQLite extension's entry point, so it can be run on each new connection. Any
// result but SQLITE_OK would make opening the connection fail.
int watchRows(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_update_hook(db, countRow, nullptr);
    return SQLITE_OK;
}

TEST_F(StoreFileTest, AKillBetweenTheWritesOfABatchLeavesNoneOfThem) {
    SKIP_UNDER_NODE(convoy::test::node::kProcesses);
    struct Case {
        const char* name;
        int killAtRow;  // 0: the child is killed right after commit() returned
        Rows expected;
    };
    // The saved state before the purchase and after it. Each case must end in exactly one of the
    // two, never in a mix.
    const Rows before{{"AvailableMoney", "i:500"}, {"Car2", "i:0"}, {"Car2Selected", "i:0"}};
    const Rows after{{"AvailableMoney", "i:200"}, {"Car2", "i:1"}, {"Car2Selected", "i:1"}};
    const Case cases[] = {
        {"after the first write", 1, before},
        {"after the second write", 2, before},
        {"after the last write, before the commit", 3, before},
        {"after commit returned", 0, after},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directory(dir);
        {
            // This block closes the store before the fork: an SQLite connection must not be
            // carried into a child process.
            auto store = openQuiet();
            store->commit(StoreBatch().setInt("AvailableMoney", 500).setInt("Car2", 0).setInt("Car2Selected", 0));
        }
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Registered before the store is opened, so that the store's own connection gets the
            // hook. The parent is not affected, since the child has its own copy of the memory.
            sqlite3_auto_extension(reinterpret_cast<void (*)()>(watchRows));
            std::unique_ptr<Store> store;
            try {
                store = Store::open(file);
            } catch (...) {
                // Children leave by _exit, so they do not run the rest of the test program or
                // write its buffered output a second time. The codes 3, 4 and 5 tell where a child
                // ended if it was not killed.
                _exit(3);
            }
            // Opening the store may have written rows of its own; the count starts with the batch.
            g_rowsWritten = 0;
            g_killAtRow = c.killAtRow;
            store->commit(StoreBatch().setInt("Car2", 1).setInt("AvailableMoney", 200).setInt("Car2Selected", 1));
            // Reached only when no row triggered the kill. If the batch took any other number of
            // row changes than three, the kill points in the table would mean something else.
            if (g_rowsWritten != 3) _exit(4);
            raise(SIGKILL);
            _exit(5);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        // Opening comes before looking at the file, so SQLite can first clear up what the dead
        // process left unfinished.
        auto store = openQuiet();
        EXPECT_EQ(fileRows(file), c.expected);
        EXPECT_EQ(store->getInt("AvailableMoney"), c.expected.at("AvailableMoney") == "i:500" ? 500 : 200);
    }
}

TEST_F(StoreFileTest, PurchasesKilledAtRandomMomentsNeverHalfHappen) {
    SKIP_UNDER_NODE(convoy::test::node::kProcesses);
    // Each purchase moves 7 from the money to the car it buys; the sum stays 1000.
    std::mt19937 rng(2024);
    int32_t lastReported = -1;
    for (int round = 0; round < 12; ++round) {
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
            for (int32_t n = store->getInt("Purchases") + 1;; ++n) {
                StoreBatch b;
                b.setInt("Purchases", n)
                    .setInt("Car" + std::to_string(n % 4), store->getInt("Car" + std::to_string(n % 4)) + 7);
                b.setInt("AvailableMoney", store->getInt("AvailableMoney", 1000) - 7);
                store->commit(b);
                if (write(fds[1], &n, sizeof n) != sizeof n) _exit(4);
            }
        }
        close(fds[1]);
        const int wanted = 1 + int(rng() % 25);
        for (int n = 0; n < wanted; ++n)
            if (read(fds[0], &lastReported, sizeof lastReported) != sizeof lastReported) break;
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;

        auto store = openQuiet();
        const int32_t purchases = store->getInt("Purchases");
        EXPECT_GE(purchases, lastReported) << "round " << round;
        int32_t inCars = 0;
        for (int i = 0; i < 4; ++i) inCars += store->getInt("Car" + std::to_string(i));
        EXPECT_EQ(inCars, 7 * purchases) << "round " << round;
        EXPECT_EQ(store->getInt("AvailableMoney", 1000) + inCars, 1000) << "round " << round;
    }
}

TEST_F(StoreFileTest, WritesTheProcessReportedSurviveSigkill) {
    SKIP_UNDER_NODE(convoy::test::node::kProcesses);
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
            // Each key gets a number derived from its index, -3, 4, 11 and so on, so a value under
            // the wrong key is noticed too.
            store->setInt("key" + std::to_string(i), i * 7 - 3);
            if (i % 3 == 0) store->setString("text" + std::to_string(i), "value " + std::to_string(i));
            // The index goes out only after its writes have returned. From then on the parent
            // counts them as saved.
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
    // The child counts from 0, so the 200th report is 199. A smaller number means the pipe ended
    // early.
    ASSERT_EQ(reported, N - 1) << "the child stopped early, status " << status;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    auto store = openQuiet();
    for (int32_t i = 0; i < N; ++i) {
        // INT32_MIN is none of the expected values, so a lost key differs from a wrong one in the
        // message.
        ASSERT_EQ(store->getInt("key" + std::to_string(i), INT32_MIN), i * 7 - 3) << i;
        if (i % 3 == 0) {
            ASSERT_EQ(store->getString("text" + std::to_string(i)), "value " + std::to_string(i)) << i;
        }
    }
}

// The seed is fixed, so each run gets the same bytes and a failure can be repeated.
std::string randomBytes(size_t n) {
    std::mt19937 rng(12345);
    std::string bytes(n, '\0');
    for (auto& b : bytes) b = char(rng());
    return bytes;
}

// A named way to put an unsuitable file at the given path. The tests for damaged files and for
// foreign databases share it.
struct CorruptCase {
    const char* name;
    std::function<void(const fs::path&)> make;
};

TEST_F(StoreFileTest, AFileSqliteCallsNoDatabaseOrDamagedIsKeptAsideAndAFreshStoreStarts) {
    const CorruptCase cases[] = {
        {"random bytes", [](const fs::path& f) { writeBytes(f, randomBytes(8192)); }},
        {"text", [](const fs::path& f) { writeBytes(f, "AvailableMoney=100\n"); }},
        {"truncated store",
         [](const fs::path& f) {
             runSql(f,
                    "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT);"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                    " INSERT INTO kv SELECT 'key' || i, NULL, printf('%.200c', 'x') FROM n;");
             fs::resize_file(f, fs::file_size(f) / 2);
         }},
        {"header overwritten",
         [](const fs::path& f) {
             runSql(f,
                    "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT);"
                    "INSERT INTO kv VALUES('AvailableMoney', 5, NULL);");
             std::string bytes = readBytes(f);
             for (size_t i = 0; i < 16; ++i) bytes[i] = char(0xA5);
             writeBytes(f, bytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directory(dir);
        c.make(file);
        const std::string before = readBytes(file);

        std::string warning;
        auto store = Store::open(file, &warning);
        EXPECT_NE(warning, "");
        EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
        EXPECT_FALSE(store->readOnly());

        auto aside = asideFiles(dir);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(aside[0].filename().string().rfind("progress.sqlite.corrupt-", 0), 0u) << aside[0];
        EXPECT_NE(warning.find(aside[0].string()), std::string::npos) << warning;
        EXPECT_TRUE(readBytes(aside[0]) == before);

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

// A sound SQLite file that holds no store of ours is another program's data: it is never
// moved or written, and the run keeps its progress in memory.
TEST_F(StoreFileTest, ADatabaseThatIsNoStoreIsLeftAloneAndPlayedInMemory) {
    const CorruptCase cases[] = {
        {"foreign schema",
         [](const fs::path& f) {
             runSql(f, "CREATE TABLE scores(name TEXT, score INTEGER); INSERT INTO scores VALUES('a', 1);");
         }},
        {"kv with other columns",
         [](const fs::path& f) {
             runSql(f, "CREATE TABLE kv(key TEXT PRIMARY KEY, value BLOB); INSERT INTO kv VALUES('a', x'00');");
         }},
        {"kv with a column more",
         [](const fs::path& f) {
             runSql(f, "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT, extra);");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directory(dir);
        c.make(file);
        const std::string before = readBytes(file);

        std::string warning;
        auto store = Store::open(file, &warning);
        EXPECT_NE(warning.find("left as it is"), std::string::npos) << warning;
        EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
        EXPECT_TRUE(store->readOnly());
        EXPECT_TRUE(store->entries().empty());
        std::vector<std::string> warnings;
        store->setWarningSink([&](const std::string& line) { warnings.push_back(line); });
        store->setInt("AvailableMoney", 25);
        EXPECT_EQ(store->getInt("AvailableMoney"), 25);
        EXPECT_EQ(warnings.size(), 1u);
        EXPECT_FALSE(store->flush());
        store.reset();
        EXPECT_TRUE(asideFiles(dir).empty());
        EXPECT_TRUE(readBytes(file) == before);
    }
}

TEST_F(StoreFileTest, OurTableBesideOthersIsUsedAndTheOthersAreKept) {
    runSql(file,
           "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT);"
           "INSERT INTO kv VALUES('AvailableMoney', 70, NULL); CREATE TABLE extra(x); INSERT INTO extra VALUES(9);");
    auto store = openQuiet();
    EXPECT_FALSE(store->readOnly());
    EXPECT_EQ(store->getInt("AvailableMoney"), 70);
    store->setInt("CurrentLevel", 2);
    store.reset();
    EXPECT_EQ(fileRows(file), (Rows{{"AvailableMoney", "i:70"}, {"CurrentLevel", "i:2"}}));
    EXPECT_TRUE(asideFiles(dir).empty());
    runSql(file, "DELETE FROM extra WHERE x = 9");  // fails the test if the table went
}

TEST_F(StoreFileTest, AFileHoldingOnlyTheAnalyticsOutboxGetsOurTableBesideIt) {
    runSql(file,
           "CREATE TABLE analytics_outbox(id TEXT PRIMARY KEY NOT NULL, body TEXT NOT NULL);"
           "INSERT INTO analytics_outbox VALUES('r1', '{}');");
    auto store = openQuiet();
    EXPECT_FALSE(store->readOnly());
    store->setInt("Tutorial", 1);
    store.reset();
    EXPECT_EQ(fileRows(file), (Rows{{"Tutorial", "i:1"}}));
    runSql(file, "DELETE FROM analytics_outbox WHERE id = 'r1'");
}

TEST_F(StoreFileTest, ARowHoldingNoValueOfOursReadsAsAbsentAndTheRestIsKept) {
    struct Case {
        const char* name;
        const char* insert;  // the bad row, under the key "Bad"
    };
    const Case cases[] = {
        {"integer above 32 bits", "INSERT INTO kv VALUES('Bad', 2147483648, NULL)"},
        {"integer below 32 bits", "INSERT INTO kv VALUES('Bad', -2147483649, NULL)"},
        {"integer far out", "INSERT INTO kv VALUES('Bad', 9999999999, NULL)"},
        {"both values", "INSERT INTO kv VALUES('Bad', 1, 'one')"},
        {"neither value", "INSERT INTO kv VALUES('Bad', NULL, NULL)"},
        {"a real number", "INSERT INTO kv VALUES('Bad', 2.5, NULL)"},
        {"a blob", "INSERT INTO kv VALUES('Bad', NULL, x'0102')"},
        {"a blob key", "INSERT INTO kv VALUES(CAST('Bad' AS BLOB), 3, NULL)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directory(dir);
        // Without our CHECK, as an older or foreign writer might have made it.
        runSql(file, std::string("CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT);"
                                 "INSERT INTO kv VALUES('AvailableMoney', 70, NULL);"
                                 "INSERT INTO kv VALUES('MarketLevel', NULL, 'Level 3');") +
                         c.insert);
        const Rows rows = fileRows(file);
        std::string warning;
        auto store = Store::open(file, &warning);
        EXPECT_NE(warning.find("\"Bad\""), std::string::npos) << warning;
        EXPECT_FALSE(store->readOnly());
        EXPECT_FALSE(store->has("Bad"));
        EXPECT_EQ(store->getInt("Bad", -1), -1);
        EXPECT_EQ(store->getInt("AvailableMoney"), 70);
        EXPECT_EQ(store->getString("MarketLevel"), "Level 3");
        EXPECT_EQ(store->entries().size(), 2u);
        store->setInt("Tutorial", 1);
        store.reset();
        Rows expected = rows;
        expected["Tutorial"] = "i:1";
        EXPECT_EQ(fileRows(file), expected);
        EXPECT_TRUE(asideFiles(dir).empty());
    }
    // Writing the key replaces the bad row.
    fs::remove_all(dir);
    fs::create_directory(dir);
    runSql(file,
           "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT);"
           "INSERT INTO kv VALUES('Bad', 9999999999, NULL);");
    auto store = Store::open(file);
    store->setInt("Bad", 4);
    store.reset();
    EXPECT_EQ(openQuiet()->getInt("Bad"), 4);
}

TEST_F(StoreFileTest, RepeatedCorruptionGetsDistinctAsideNames) {
    const std::string first = randomBytes(4096), second = "second bad file";
    writeBytes(file, first);
    std::string warning;
    // The returned store is destroyed at once, so the file is closed before the next lines
    // overwrite it.
    Store::open(file, &warning).reset();
    EXPECT_NE(warning, "");
    writeBytes(file, second);
    Store::open(file, &warning).reset();
    EXPECT_NE(warning, "");
    auto aside = asideFiles(dir);
    ASSERT_EQ(aside.size(), 2u);
    // The order of the names need not be the order in which they were made, so the contents are
    // sorted before they are compared.
    std::vector<std::string> contents{readBytes(aside[0]), readBytes(aside[1])};
    std::sort(contents.begin(), contents.end());
    std::vector<std::string> expected{first, second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(contents, expected);
}

TEST_F(StoreFileTest, TheAsideFileKeepsWhatWasStillInItsJournal) {
    // A store left as a crash leaves it, its last row only in the journal, whose main file
    // then got its header overwritten (the journal does not hold that page).
    fs::path other = dir / "other.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    // Without automatic checkpoints, rows stay in the journal. The explicit checkpoint moves the
    // table into the main file and empties the journal, so the row inserted afterwards exists only
    // there.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT);"
                           "PRAGMA wal_checkpoint(TRUNCATE);"
                           "INSERT INTO kv VALUES('AvailableMoney', 77, NULL);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Both files are copied while the connection is open. Closing the last connection would move
    // the row into the main file and delete the journal.
    fs::copy_file(other, file);
    fs::copy_file(other.string() + "-wal", file.string() + "-wal");
    sqlite3_close(db);
    fs::remove(other);
    std::string bytes = readBytes(file);
    for (size_t i = 0; i < 16; ++i) bytes[i] = 'x';
    writeBytes(file, bytes);
    const std::string wal = readBytes(file.string() + "-wal");
    ASSERT_FALSE(wal.empty());

    std::string warning;
    auto store = Store::open(file, &warning);
    EXPECT_NE(warning, "");
    EXPECT_TRUE(store->entries().empty());
    store->setInt("Tutorial", 1);
    store.reset();
    EXPECT_EQ(openQuiet()->getInt("Tutorial"), 1);

    auto aside = asideFiles(dir);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(readBytes(aside[0]) == bytes);
    // The journal takes the new name with -wal added, which is where SQLite looks for it beside a
    // database of that name.
    EXPECT_TRUE(readBytes(aside[0].string() + "-wal") == wal);
}

TEST_F(StoreFileTest, AFolderInThePlaceOfTheFileIsAnErrorAndStaysAsItIs) {
    fs::create_directory(file);
    writeBytes(file / "inside", "kept");
    // A folder is neither put aside nor replaced by a store in memory: opening throws and its
    // contents stay.
    EXPECT_THROW(Store::open(file), StoreError);
    EXPECT_EQ(readBytes(file / "inside"), "kept");
    EXPECT_TRUE(asideFiles(dir).empty());
}

TEST_F(StoreFileTest, AnEmptyFileOrMissingDirectoryIsANewStore) {
    // SQLite takes a file of zero length for an empty database, so this is a new store and not a
    // damaged one.
    writeBytes(file, "");
    auto store = openQuiet();
    EXPECT_TRUE(store->entries().empty());
    store->setInt("CurrentLevel", 2);
    EXPECT_TRUE(asideFiles(dir).empty());

    fs::path nested = dir / "a" / "b" / "progress.sqlite";
    // The two parent folders do not exist yet; opening the store has to create them.
    auto deep = Store::open(nested);
    deep->setInt("CurrentLevel", 4);
    deep.reset();
    EXPECT_EQ(Store::open(nested)->getInt("CurrentLevel"), 4);
}

TEST_F(StoreFileTest, AGoodFileClearsAnOldWarning) {
    // The store is a temporary and is closed by the end of this statement, before the file is
    // opened again.
    openQuiet()->setInt("AvailableMoney", 1);
    std::string warning = "left over";
    auto store = Store::open(file, &warning);
    // A successful open empties the string, so a caller may pass the same one again without seeing
    // an old message.
    EXPECT_EQ(warning, "");
    EXPECT_EQ(store->getInt("AvailableMoney"), 1);
    // Opening a good store changes nothing of what it holds.
    EXPECT_EQ(store->entries().size(), 1u);
}

TEST_F(StoreFileTest, ThrowsWhenNoStoreCanBeMade) {
    writeBytes(dir / "plain", "a file, not a directory");
    std::string warning;
    // The parent is a plain file, so no folder can be made there. It must survive the attempt
    // unchanged.
    EXPECT_THROW(Store::open(dir / "plain" / "progress.sqlite", &warning), StoreError);
    EXPECT_EQ(readBytes(dir / "plain"), "a file, not a directory");
}

}  // namespace
}  // namespace convoy

// ---- the data folder's lock ----

namespace convoy {
namespace {

using FolderLockTest = TempDirTest;

TEST_F(FolderLockTest, ASecondTakerIsRefusedWithTheFolderNamedUntilTheFirstLetsGo) {
    SKIP_UNDER_NODE(convoy::test::node::kProcesses);
    // This folder does not exist yet; take() creates it.
    const fs::path folder = dir / "data";
    std::string error;
    auto first = FolderLock::take(folder, error);
    ASSERT_TRUE(first) << error;
    EXPECT_TRUE(first->held());
    EXPECT_TRUE(fs::is_directory(folder));
    // Both attempts come from one process, so the lock has to exclude a second holder even there.
    // POSIX record locks made with fcntl would not, as they belong to the process.
    auto second = FolderLock::take(folder, error);
    EXPECT_FALSE(second);
    EXPECT_EQ(error, "the data folder " + folder.string() + " is in use by another copy of the game");
    // Another folder is another matter.
    std::string other;
    // This lock is a temporary and is released again at the end of the statement.
    EXPECT_TRUE(FolderLock::take(dir / "elsewhere", other)) << other;
    // Destroying the lock object is what frees the folder.
    first.reset();
    error.clear();
    EXPECT_TRUE(FolderLock::take(folder, error)) << error;
}

TEST_F(FolderLockTest, AKilledHolderLeavesTheFolderFree) {
    SKIP_UNDER_NODE(convoy::test::node::kProcesses);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        std::string error;
        auto lock = FolderLock::take(dir, error);
        // The byte is sent after the attempt, so the parent knows the lock is held before it tries
        // for itself.
        char ok = lock ? 1 : 0;
        if (write(fds[1], &ok, 1) != 1) _exit(4);
        // Holds the lock without ending, so that only the kill can release it.
        for (;;) pause();
    }
    close(fds[1]);
    char ok = 0;
    ASSERT_EQ(read(fds[0], &ok, 1), 1);
    close(fds[0]);
    ASSERT_EQ(ok, 1);
    std::string error;
    EXPECT_FALSE(FolderLock::take(dir, error));
    kill(child, SIGKILL);
    int status = 0;
    // kill() only sends the signal. Waiting for the child makes sure that it is gone, and its lock
    // with it, before the next attempt.
    waitpid(child, &status, 0);
    error.clear();
    EXPECT_TRUE(FolderLock::take(dir, error)) << error;
    // The file stays behind when its holder dies. That it exists does not mean the folder is in
    // use.
    EXPECT_TRUE(fs::exists(dir / FolderLock::kFileName));
}

TEST_F(FolderLockTest, AFolderThatCannotBeMadeOrALockFileThatLeadsElsewhereIsAnError) {
    writeBytes(dir / "plain", "a file");
    std::string error;
    EXPECT_FALSE(FolderLock::take(dir / "plain" / "data", error));
    EXPECT_NE(error.find(dir.string() + "/plain/data"), std::string::npos) << error;

    // A link in the lock file's place is not followed, so nothing is made where it points.
    fs::create_directory(dir / "data");
    // The link points to a file that does not exist, so opening it the usual way with permission
    // to create would make that file.
    fs::create_symlink(dir / "target", dir / "data" / FolderLock::kFileName);
    error.clear();
    EXPECT_FALSE(FolderLock::take(dir / "data", error));
    EXPECT_NE(error.find(dir.string() + "/data"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "target"));
}

}  // namespace
}  // namespace convoy

// ---- files the file system will not let us write ----

namespace convoy {
namespace {

// The usual number of the unprivileged account on Linux, used here as user id and as group id.
constexpr uid_t kNobody = 65534;

// Failures found in a child, sent back as text: "" when all held.
struct Checks {
    // One line per failed check. A gtest failure recorded in a child would stay in the child's
    // memory, so the text has to be carried back.
    std::string failures;
    void expect(bool ok, const std::string& what) {
        if (!ok) failures += what + "\n";
    }
};

// Root writes any file whatever its mode, so when we are root the folder is given to
// "nobody" and the body runs as nobody in a child; otherwise it runs in a child as we are.
std::string asPlayer(const fs::path& folder, const std::function<void(Checks&)>& body) {
    const bool root = geteuid() == 0;
    if (root) {
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            // lchown changes a link itself and not what it points to. The folder is handed over
            // after its contents.
            if (lchown(e.path().c_str(), kNobody, kNobody) != 0) return "cannot chown " + e.path().string();
        }
        if (chown(folder.c_str(), kNobody, kNobody) != 0) return "cannot chown " + folder.string();
    }
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    pid_t child = fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        close(fds[0]);
        Checks checks;
        // The order matters: the groups can be changed only while the process is still root, so
        // the user id is given up last.
        if (root && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            checks.failures = "cannot become nobody";
        } else {
            try {
                // Runs in the child, so whatever it assigns to captured variables is lost to the
                // parent; only files and the check texts get back. Exceptions are caught here so
                // that they do not unwind into the test framework.
                body(checks);
            } catch (const std::exception& e) {
                checks.failures += std::string("threw: ") + e.what() + "\n";
            }
        }
        const char* p = checks.failures.data();
        size_t left = checks.failures.size();
        while (left > 0) {
            // A pipe may take only part of the text at once, so the loop goes on from where the
            // last write stopped.
            ssize_t n = write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= size_t(n);
        }
        _exit(0);
    }
    // The read loop below ends only when no write end is left open, this process's own included.
    close(fds[1]);
    std::string result;
    char buf[4096];
    // Read to the end before waiting for the child. The other way round, a child with more text
    // than the pipe holds would block in its write while the parent waited for it to end.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) result.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child that crashes may have sent nothing, which would look like success; its status is
    // added so that the result is not empty.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += "child ended with status " + std::to_string(status);
    return result;
}

// Sorted, because a directory is listed in no fixed order and the results are compared whole.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ReadOnlyStoreTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        fs::permissions(dir, fs::perms(0755));
        auto store = Store::open(file);
        store->commit(
            StoreBatch().setInt("AvailableMoney", 340).setString("MarketLevel", "Level 3").setInt("CarLocks1", 1));
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir, fs::perms(0755), ec);
        TempDirTest::TearDown();
    }
};

TEST_F(ReadOnlyStoreTest, AGoodStoreThatCannotBeWrittenIsReadAndPlayedInMemory) {
    SKIP_UNDER_NODE(convoy::test::node::kProcesses);
    struct Case {
        const char* name;
        fs::perms fileMode, folderMode;
    };
    const Case cases[] = {
        {"read-only file", fs::perms(0444), fs::perms(0755)},
        {"read-only folder", fs::perms(0644), fs::perms(0555)},
        {"both read-only", fs::perms(0444), fs::perms(0555)},
    };
    const std::string bytes = readBytes(file);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::permissions(dir, fs::perms(0755));
        fs::permissions(file, c.fileMode);
        const std::vector<std::string> before = listing(dir);
        const fs::path folder = dir, path = file;
        std::string failures = asPlayer(dir, [&](Checks& check) {
            fs::permissions(folder, c.folderMode);
            std::string warning;
            auto store = Store::open(path, &warning);
            check.expect(warning.find("cannot be written") != std::string::npos, "warning: " + warning);
            check.expect(warning.find('\n') == std::string::npos, "one line");
            check.expect(store->readOnly(), "read-only");
            check.expect(store->getInt("AvailableMoney") == 340, "money read");
            check.expect(store->getString("MarketLevel") == "Level 3", "market read");
            check.expect(store->getInt("CarLocks1") == 1, "lock read");
            std::vector<std::string> warnings;
            store->setWarningSink([&](const std::string& line) { warnings.push_back(line); });
            store->commit(StoreBatch().setInt("Car1", 1).setInt("AvailableMoney", 40));
            check.expect(store->getInt("AvailableMoney") == 40 && store->getInt("Car1") == 1, "played in memory");
            check.expect(warnings.size() == 2, "one warning per key, got " + std::to_string(warnings.size()));
            check.expect(store->hasUnsaved() && !store->flush(), "still pending");
        });
        EXPECT_EQ(failures, "");
        fs::permissions(dir, fs::perms(0755));
        EXPECT_EQ(listing(dir), before);
        EXPECT_TRUE(readBytes(file) == bytes);
    }
}

TEST_F(ReadOnlyStoreTest, WritesOwedToAReadOnlyFileAreSavedOnceItMayBeWritten) {
    SKIP_UNDER_NODE(convoy::test::node::kProcesses);
    fs::permissions(file, fs::perms(0444));
    const fs::path path = file;
    std::string failures = asPlayer(dir, [&](Checks& check) {
        auto store = Store::open(path);
        check.expect(store->readOnly(), "read-only at first");
        store->setWarningSink([](const std::string&) {});
        store->setInt("AvailableMoney", 41);
        check.expect(!store->flush(), "pending while read-only");
        fs::permissions(path, fs::perms(0644));
        check.expect(store->flush(), "saved once writable");
        check.expect(!store->readOnly(), "writable now");
        store->setInt("Tutorial", 1);
        store.reset();
        auto again = Store::open(path);
        check.expect(again->getInt("AvailableMoney") == 41 && again->getInt("Tutorial") == 1, "on disk");
        check.expect(again->getString("MarketLevel") == "Level 3", "the rest kept");
    });
    EXPECT_EQ(failures, "");
}

TEST_F(StoreFileTest, ADamagedFileWhoseJournalCannotMoveWithItStaysWithItsJournal) {
    SKIP_UNDER_NODE(convoy::test::node::kProcesses);
    // The journal of a damaged file belongs to it: moving the file without it would replay it
    // into the fresh store, and deleting it would lose what it holds. As root, the folder is
    // sticky and the journal someone else's, so only the journal cannot move; otherwise the
    // folder is read-only and neither can.
    const std::string garbage = randomBytes(8192), wal = "not really a journal, but bytes to keep";
    writeBytes(file, garbage);
    writeBytes(file.string() + "-wal", wal);
    const bool root = geteuid() == 0;
    const fs::path folder = dir, path = file;
    std::string failures;
    if (root) {
        // In a sticky folder an entry can be renamed or deleted only by its owner, the folder's
        // owner or root. The child as nobody may therefore move the database, which is given to it
        // next, but not root's journal.
        fs::permissions(dir, fs::perms(01777));
        ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
        // Only the file goes to nobody; the journal stays root's.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            std::string out;
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
                out = "cannot become nobody";
            } else {
                try {
                    std::string warning;
                    auto store = Store::open(path, &warning);
                    if (warning.find("left as it is") == std::string::npos) out += "warning: " + warning + "\n";
                    if (!store->readOnly()) out += "not read-only\n";
                    store->setWarningSink([](const std::string&) {});
                    store->setInt("Tutorial", 1);
                    if (store->getInt("Tutorial") != 1) out += "not played in memory\n";
                } catch (const std::exception& e) {
                    out += std::string("threw: ") + e.what();
                }
            }
            // An empty text is not sent at all: for the parent, reading nothing means that all
            // checks held.
            if (!out.empty() && write(fds[1], out.data(), out.size()) < 0) _exit(5);
            _exit(0);
        }
        close(fds[1]);
        char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) failures.append(buf, size_t(n));
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
        failures = asPlayer(dir, [&](Checks& check) {
            // Renaming needs write permission on the folder, so neither the file nor its journal
            // can be moved.
            fs::permissions(folder, fs::perms(0555));
            std::string warning;
            auto store = Store::open(path, &warning);
            check.expect(warning.find("left as it is") != std::string::npos, "warning: " + warning);
            check.expect(store->readOnly(), "read-only");
        });
    }
    EXPECT_EQ(failures, "");
    fs::permissions(dir, fs::perms(0755));
    // Both files must still be under their old names with their old bytes, neither replayed nor
    // deleted.
    EXPECT_TRUE(readBytes(file) == garbage);
    EXPECT_TRUE(readBytes(file.string() + "-wal") == wal);
    EXPECT_TRUE(asideFiles(dir).empty());
    // SQLite may have made the journal's index (-shm) to read it; nothing else is new.
    std::vector<std::string> names = listing(dir);
    // Taken out if present, so the list is the same whether or not SQLite made that index.
    names.erase(std::remove(names.begin(), names.end(), "progress.sqlite-shm"), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"progress.sqlite", "progress.sqlite-wal"}));
}

}  // namespace
}  // namespace convoy
