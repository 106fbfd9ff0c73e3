// The saved-progress store on SQLite. Needs libsqlite3; the file is one table
// kv(key, ival, sval) in WAL mode with full sync, written only through bound parameters.
// The whole table is read into a hash map at open; writes update the map, then commit
// every key the file does not hold yet in one transaction, so a refused write simply
// stays pending and goes with the next one. Opening sorts what can be wrong with a file by
// what it means for the player's progress: only SQLite's "not a database" and "damaged"
// move a file aside; anything else that is still readable is kept and played in memory.
//
// Index (search for "---- NAME"):
//   (top)        SQLite helpers: statements, troubles, checks, moving a damaged file aside
//   StoreBatch   writes that commit together
//   opening      attaching to a file, read-only and in-memory fallbacks
//   reads        typed lookups in the cached table
//   writes       changes, committing pending keys, observers
#include "platform/store/store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <system_error>

#include "platform/core/log.h"

namespace convoy {

namespace {

namespace fs = std::filesystem;

// Exactly one of ival and sval holds the value; the key compares byte for byte.
constexpr const char* kCreateTable =
    "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT,"
    " CHECK ((ival IS NULL) <> (sval IS NULL)))";
constexpr const char* kUpsert = "INSERT OR REPLACE INTO kv(key, ival, sval) VALUES (?1, ?2, ?3)";
constexpr const char* kDeleteAll = "DELETE FROM kv";

Store* g_current = nullptr;
void (*g_afterCommit)() = nullptr;

// What a failure to open means for the file.
enum class Trouble {
    NotADatabase,  // SQLite calls it not a database or damaged: it may be put aside
    Unwritable,    // it may still be readable; it is never put aside
    Foreign,       // a good database, but no store of ours: left alone
    Fatal,         // out of memory, I/O errors, ...: nothing is decided about the file
};

struct OpenFailure {
    Trouble trouble;
    std::string reason;
};

Trouble troubleOf(int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT: return Trouble::NotADatabase;
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH: return Trouble::Unwritable;
        default: return Trouble::Fatal;
    }
}

[[noreturn]] void fail(sqlite3* db, int rc, std::string_view what) {
    throw OpenFailure{troubleOf(rc), std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))};
}

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close_v2(db); }
    sqlite3* release() { return std::exchange(db, nullptr); }
};

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

sqlite3_stmt* prepare(sqlite3* db, const char* sql, std::string_view what) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) fail(db, rc, what);
    return stmt;
}

void exec(sqlite3* db, const char* sql, std::string_view what) {
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(db, rc, what);
}

std::string_view columnText(sqlite3_stmt* stmt, int column) {
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string_view(text, size_t(sqlite3_column_bytes(stmt, column))) : std::string_view();
}

// Keys can be long; a warning names them by their first characters.
std::string shortKey(std::string_view key) {
    constexpr size_t kMax = 60;
    std::string out = "\"";
    out.append(key.substr(0, kMax));
    if (key.size() > kMax) out += "...";
    return out + "\"";
}

// A row the game cannot read (a number out of 32-bit range, a value of the wrong kind):
// its key reads as absent and the row stays as it is.
struct Skipped {
    std::vector<std::string> keys;
    size_t count = 0;
    std::string describe() const {
        std::string s;
        for (const auto& k : keys) s += (s.empty() ? "" : ", ") + shortKey(k);
        if (count > keys.size()) s += " and " + std::to_string(count - keys.size()) + " more";
        return s;
    }
};

// True when the file has our table kv; false when it has no tables yet. Throws when it
// holds only tables of something else.
bool hasStoreTable(sqlite3* db) {
    bool anyTable = false, haveKv = false;
    Statement q{prepare(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 7) <> 'sqlite_'",
                        "reading the schema")};
    int rc;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
        const std::string_view name = columnText(q.stmt, 0);
        // The analytics outbox keeps its table in this file too; alone it makes no store.
        if (name == "analytics_outbox") continue;
        anyTable = true;
        if (name == "kv") haveKv = true;
    }
    if (rc != SQLITE_DONE) fail(db, rc, "reading the schema");
    if (!anyTable) return false;
    if (!haveKv) throw OpenFailure{Trouble::Foreign, "it holds tables of something else"};
    return true;
}

void checkColumns(sqlite3* db) {
    struct Column {
        const char* name;
        const char* type;
        int pk;
    };
    constexpr Column expected[] = {{"key", "TEXT", 1}, {"ival", "INTEGER", 0}, {"sval", "TEXT", 0}};
    Statement q{prepare(db, "PRAGMA table_info(kv)", "reading the columns")};
    size_t n = 0;
    int rc;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
        if (n >= std::size(expected) || columnText(q.stmt, 1) != expected[n].name ||
            columnText(q.stmt, 2) != expected[n].type || sqlite3_column_int(q.stmt, 5) != expected[n].pk)
            throw OpenFailure{Trouble::Foreign, "its table kv has other columns"};
        ++n;
    }
    if (rc != SQLITE_DONE) fail(db, rc, "reading the columns");
    if (n != std::size(expected)) throw OpenFailure{Trouble::Foreign, "its table kv has other columns"};
}

void checkIntegrity(sqlite3* db) {
    Statement q{prepare(db, "PRAGMA quick_check", "checking the file")};
    int rc = sqlite3_step(q.stmt);
    if (rc != SQLITE_ROW) fail(db, rc, "checking the file");
    if (columnText(q.stmt, 0) != "ok") throw OpenFailure{Trouble::NotADatabase, "it is damaged"};
}

// The value of the current row of "SELECT key, ival, sval"; none when the game cannot read it.
std::optional<StoreValue> rowValue(sqlite3_stmt* stmt) {
    const int intType = sqlite3_column_type(stmt, 1);
    const int textType = sqlite3_column_type(stmt, 2);
    if (intType == SQLITE_INTEGER && textType == SQLITE_NULL) {
        sqlite3_int64 v = sqlite3_column_int64(stmt, 1);
        if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
            return StoreValue(int32_t(v));
    } else if (intType == SQLITE_NULL && textType == SQLITE_TEXT) {
        return StoreValue(std::string(columnText(stmt, 2)));
    }
    return std::nullopt;
}

template <class Cache>
void loadRows(sqlite3* db, Cache& cache, Skipped& skipped) {
    Statement q{prepare(db, "SELECT key, ival, sval FROM kv", "reading the values")};
    int rc;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
        const int keyType = sqlite3_column_type(q.stmt, 0);
        std::optional<StoreValue> value = rowValue(q.stmt);
        std::string key(columnText(q.stmt, 0));
        if (keyType != SQLITE_TEXT || !value) {
            if (skipped.keys.size() < 3) skipped.keys.push_back(std::move(key));
            ++skipped.count;
            continue;
        }
        cache.emplace(std::move(key), std::move(*value));
    }
    if (rc != SQLITE_DONE) fail(db, rc, "reading the values");
}

// Checks that the file holds our table (or no table at all) and reads it. Returns false
// when the file has no tables yet.
template <class Cache>
bool validateAndLoad(sqlite3* db, Cache& cache, Skipped& skipped) {
    if (!hasStoreTable(db)) return false;
    checkColumns(db);
    checkIntegrity(db);
    loadRows(db, cache, skipped);
    return true;
}

// Opens `name` and reads it into `cache`; with SQLITE_OPEN_READWRITE also makes it ready
// for writes. Throws OpenFailure; the connection is closed on failure.
template <class Cache>
sqlite3* openConnection(const std::string& name, int flags, Cache& cache, Skipped& skipped) {
    cache.clear();
    skipped = {};
    Connection c;
    int rc = sqlite3_open_v2(name.c_str(), &c.db, flags, nullptr);
    if (rc != SQLITE_OK) fail(c.db, rc, "opening");
    sqlite3_extended_result_codes(c.db, 1);
    // Another program holding the file should make us wait a little, not fail at once.
    sqlite3_busy_timeout(c.db, 2000);
    // Closing the last connection would copy the WAL into the file: not until it is known good.
    sqlite3_db_config(c.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const bool writable = (flags & SQLITE_OPEN_READWRITE) != 0;
    // Validation reads only, so a file put aside keeps its bytes.
    bool existing = validateAndLoad(c.db, cache, skipped);
    // SQLite opens the file at the first read, falling back to reading only when it must.
    if (writable && sqlite3_db_readonly(c.db, "main") == 1)
        throw OpenFailure{Trouble::Unwritable, "the file is read-only"};
    if (writable) {
        sqlite3_db_config(c.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        try {
            exec(c.db, "PRAGMA journal_mode=WAL", "setting the journal mode");
            exec(c.db, "PRAGMA synchronous=FULL", "setting the sync mode");
            if (!existing) exec(c.db, kCreateTable, "creating the table");
        } catch (OpenFailure& e) {
            // The file read well; what failed is around it, so it is never put aside for this.
            if (e.trouble == Trouble::NotADatabase) e.trouble = Trouble::Fatal;
            throw;
        }
    }
    return c.release();
}

fs::path withSuffix(const fs::path& file, const std::string& suffix) { return fs::path(file.native() + suffix); }

bool pathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

constexpr const char* kJournals[] = {"-wal", "-shm", "-journal"};

// Renames the file and its journals to a name not yet taken. A journal left behind would be
// replayed into the fresh file, so either all of them move or none does (nothing is deleted).
std::optional<fs::path> moveAside(const fs::path& file, std::string& error) {
    std::string base = ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    auto taken = [&](const std::string& suffix) {
        if (pathExists(withSuffix(file, suffix))) return true;
        for (const char* j : kJournals)
            if (pathExists(withSuffix(file, suffix + j))) return true;
        return false;
    };
    std::string suffix = base;
    for (int n = 1; taken(suffix); ++n) suffix = base + "-" + std::to_string(n);
    const fs::path aside = withSuffix(file, suffix);

    std::vector<std::pair<fs::path, fs::path>> moved;
    auto undo = [&] {
        std::error_code ignored;
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) fs::rename(it->second, it->first, ignored);
    };
    std::error_code ec;
    for (const char* j : kJournals) {
        fs::path from = withSuffix(file, j);
        if (!pathExists(from)) continue;
        fs::path to = withSuffix(aside, j);
        fs::rename(from, to, ec);
        if (ec) {
            error = "cannot move " + from.string() + " aside: " + ec.message();
            undo();
            return std::nullopt;
        }
        moved.emplace_back(from, to);
    }
    fs::rename(file, aside, ec);
    if (ec) {
        error = "cannot move it aside: " + ec.message();
        undo();
        return std::nullopt;
    }
    return aside;
}

// A read-only URI for the file; "immutable" lets SQLite read it where it could not make
// its shared-memory file (a read-only folder). Only used when no WAL holds newer pages.
std::string immutableUri(const fs::path& file) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char ch : file.native()) {
        if (std::isalnum(ch) || ch == '/' || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            uri += char(ch);
        } else {
            uri += '%';
            uri += hex[ch >> 4];
            uri += hex[ch & 15];
        }
    }
    return uri + "?immutable=1";
}

}  // namespace

// ---- StoreBatch ----

StoreBatch& StoreBatch::setInt(std::string_view key, int32_t value) {
    writes_.emplace_back(std::string(key), StoreValue(value));
    return *this;
}

StoreBatch& StoreBatch::setString(std::string_view key, std::string_view value) {
    writes_.emplace_back(std::string(key), StoreValue(std::string(value)));
    return *this;
}

// ---- opening ----

bool Store::attach(sqlite3* db) {
    db_ = db;
    try {
        upsert_ = prepare(db_, kUpsert, "preparing the write");
        deleteAll_ = prepare(db_, kDeleteAll, "preparing the erase");
        begin_ = prepare(db_, "BEGIN IMMEDIATE", "preparing the transaction");
        commit_ = prepare(db_, "COMMIT", "preparing the transaction");
    } catch (const OpenFailure&) {
        detach();
        return false;
    }
    mode_ = Mode::Writable;
    return true;
}

void Store::detach() {
    for (sqlite3_stmt** s : {&upsert_, &deleteAll_, &begin_, &commit_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

Store::~Store() {
    if (g_current == this) g_current = nullptr;
    if (hasUnsaved()) {
        std::string ignored;
        persist(ignored);
    }
    detach();
}

namespace {

// Absolute, so that names like ":memory:" are taken as files; its folder is made if missing.
fs::path storePath(const fs::path& file) {
    std::error_code ec;
    fs::path path = fs::absolute(file, ec);
    if (ec) throw StoreError("progress store: bad path " + file.string() + ": " + ec.message());
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) throw StoreError("progress store: cannot create " + path.parent_path().string() + ": " + ec.message());
    }
    if (fs::is_directory(path, ec)) throw StoreError("progress store " + path.string() + " is a folder");
    return path;
}

}  // namespace

// One open of a store file: the writable open first, then the way out that the trouble
// calls for. `note` collects the warning for the player.
struct Store::Opening {
    Store& store;
    fs::path path;
    std::string name = path.string();
    Skipped skipped;
    std::string note;

    void run() {
        try {
            openWritable();
        } catch (const OpenFailure& bad) {
            switch (bad.trouble) {
                case Trouble::NotADatabase: startAfresh(bad.reason); break;
                case Trouble::Unwritable: readOnly(bad.reason); break;
                case Trouble::Foreign: detached(bad.reason); break;
                case Trouble::Fatal: throw StoreError("progress store " + name + ": " + bad.reason);
            }
        }
        noteSkipped();
    }

    void openWritable() {
        // SQLite would open a read-only file for reading only, and make its journal files
        // beside it read-only too.
        if (pathExists(path) && ::access(path.c_str(), W_OK) != 0)
            throw OpenFailure{Trouble::Unwritable, std::string("the file is read-only: ") + std::strerror(errno)};
        sqlite3* db = openConnection(name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, store.cache_, skipped);
        if (!store.attach(db)) throw StoreError("progress store: cannot prepare " + name);
    }

    // Kept as it is, and play goes on in memory with nothing saved to it.
    void detached(const std::string& why) {
        store.cache_.clear();
        skipped = {};
        store.mode_ = Mode::Detached;
        store.detachedReason_ = name + " is left as it is (" + why + ")";
        note = "progress store " + name + " is not usable (" + why +
               "); it is left as it is and this run's progress is kept in memory only";
    }

    void startAfresh(const std::string& why) {
        std::string error;
        std::optional<fs::path> aside = moveAside(path, error);
        if (!aside) {
            detached(why + "; " + error);
            return;
        }
        sqlite3* db = nullptr;
        try {
            db = openConnection(name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, store.cache_, skipped);
        } catch (const OpenFailure& again) {
            throw StoreError("progress store: cannot create " + name + ": " + again.reason);
        }
        if (!store.attach(db)) throw StoreError("progress store: cannot prepare " + name);
        note = "progress store " + name + " was not usable (" + why + "); kept it as " + aside->string() +
               " and started a fresh store";
    }

    // A good store the file system will not let us write: read it, play in memory.
    void readOnly(const std::string& why) {
        try {
            // Without a journal to read, "immutable" makes SQLite leave no files of its own
            // beside the store (they would take the store's read-only mode and outlive us).
            if (pathExists(withSuffix(path, "-wal"))) readWith(name, SQLITE_OPEN_READONLY);
            else readWith(immutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        } catch (const OpenFailure& e) {
            switch (e.trouble) {
                case Trouble::NotADatabase: startAfresh(e.reason); return;
                case Trouble::Foreign: detached(e.reason); return;
                default:
                    if (!pathExists(path)) throw StoreError("progress store: cannot create " + name + ": " + why);
                    throw StoreError("progress store: cannot read " + name + ": " + e.reason);
            }
        }
        store.mode_ = Mode::ReadOnly;
        note = "progress store " + name + " cannot be written (" + why +
               "); it was read, and this run's progress is kept in memory until it can be saved";
    }

    void readWith(const std::string& uri, int flags) {
        sqlite3* db = openConnection(uri, flags, store.cache_, skipped);
        sqlite3_close_v2(db);
    }

    void noteSkipped() {
        if (skipped.count == 0) return;
        if (!note.empty()) note += "; ";
        note +=
            "progress store " + name + ": " + skipped.describe() + (skipped.count == 1 ? " holds" : " hold") +
            " no value the game can read (a number out of 32-bit range or a value of the wrong kind); read as absent, "
            "the rows are left as they are";
    }
};

std::unique_ptr<Store> Store::open(const fs::path& file, std::string* warning) {
    const fs::path path = storePath(file);
    std::unique_ptr<Store> store(new Store);
    store->file_ = path;
    Opening opening{*store, path};
    opening.run();
    if (warning) *warning = opening.note;
    return store;
}

std::unique_ptr<Store> Store::inMemory() {
    std::unique_ptr<Store> store(new Store);
    Skipped skipped;
    try {
        if (!store->attach(
                openConnection(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, store->cache_, skipped)))
            throw StoreError("progress store in memory: cannot prepare");
    } catch (const OpenFailure& e) {
        throw StoreError("progress store in memory: " + e.reason);
    }
    return store;
}

bool Store::reopenWritable() {
    if (::access(file_.c_str(), W_OK) != 0) return false;
    Connection c;
    if (sqlite3_open_v2(file_.c_str(), &c.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
    sqlite3_extended_result_codes(c.db, 1);
    sqlite3_busy_timeout(c.db, 2000);
    if (sqlite3_db_readonly(c.db, "main") != 0) return false;
    if (sqlite3_exec(c.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    return attach(c.release());
}

// ---- reads ----

bool Store::has(std::string_view key) const { return cache_.find(key) != cache_.end(); }

int32_t Store::getInt(std::string_view key, int32_t fallback) const {
    auto it = cache_.find(key);
    if (it == cache_.end()) return fallback;
    const int32_t* value = std::get_if<int32_t>(&it->second);
    return value ? *value : fallback;
}

const std::string& Store::getString(std::string_view key) const {
    static const std::string empty;
    auto it = cache_.find(key);
    if (it == cache_.end()) return empty;
    const std::string* value = std::get_if<std::string>(&it->second);
    return value ? *value : empty;
}

std::string Store::getString(std::string_view key, std::string_view fallback) const {
    auto it = cache_.find(key);
    const std::string* value = it == cache_.end() ? nullptr : std::get_if<std::string>(&it->second);
    return value ? *value : std::string(fallback);
}

std::vector<std::pair<std::string, StoreValue>> Store::entries() const {
    std::vector<std::pair<std::string, StoreValue>> all(cache_.begin(), cache_.end());
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return all;
}

std::vector<std::string> Store::unsavedKeys() const {
    std::vector<std::string> keys(unsaved_.begin(), unsaved_.end());
    std::sort(keys.begin(), keys.end());
    return keys;
}

// ---- writes ----

bool Store::change(std::string_view key, const StoreValue& value) {
    auto held = cache_.find(key);
    if (held != cache_.end()) {
        if (held->second == value) return false;
        held->second = value;
    } else {
        cache_.emplace(std::string(key), value);
    }
    return true;
}

bool Store::persist(std::string& error) {
    if (mode_ == Mode::Detached) {
        error = detachedReason_;
        return false;
    }
    if (mode_ == Mode::ReadOnly && !reopenWritable()) {
        error = file_.string() + " cannot be written";
        return false;
    }
    auto step = [&](sqlite3_stmt* s) {
        int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE && error.empty()) error = sqlite3_errmsg(db_);
        sqlite3_reset(s);
        return rc == SQLITE_DONE;
    };
    error.clear();
    bool ok = step(begin_);
    if (ok && eraseOwed_) ok = step(deleteAll_);
    for (auto it = unsaved_.begin(); ok && it != unsaved_.end(); ++it) {
        const std::string& key = *it;
        const StoreValue& value = cache_.find(key)->second;
        sqlite3_bind_text(upsert_, 1, key.data(), int(key.size()), SQLITE_STATIC);
        if (const int32_t* i = std::get_if<int32_t>(&value)) {
            sqlite3_bind_int(upsert_, 2, *i);
            sqlite3_bind_null(upsert_, 3);
        } else {
            const std::string& s = std::get<std::string>(value);
            sqlite3_bind_null(upsert_, 2);
            // An empty string may have no data pointer SQLite would take as text.
            sqlite3_bind_text(upsert_, 3, s.empty() ? "" : s.data(), int(s.size()), SQLITE_STATIC);
        }
        ok = step(upsert_);
        sqlite3_clear_bindings(upsert_);
    }
    if (ok) ok = step(commit_);
    if (!ok && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
}

void Store::save(const std::vector<std::string_view>& fresh) {
    std::string error;
    if (persist(error)) {
        unsaved_.clear();
        eraseOwed_ = false;
        eraseWarned_ = false;
        lastError_.clear();
        if (g_afterCommit && !file_.empty()) g_afterCommit();
        return;
    }
    lastError_ = error;
    if (eraseOwed_ && !eraseWarned_) {
        eraseWarned_ = true;
        warn("progress store: could not erase the saved progress: " + error + "; will retry");
    }
    for (std::string_view key : fresh)
        warn("progress store: could not save " + shortKey(key) + ": " + error + "; kept in memory, will retry");
}

void Store::warn(const std::string& line) {
    if (warningSink_) warningSink_(line);
    else log::warning(line);
}

void Store::setInt(std::string_view key, int32_t value) {
    if (change(key, StoreValue(value))) {
        bool fresh = unsaved_.emplace(key).second;
        save(fresh ? std::vector<std::string_view>{key} : std::vector<std::string_view>{});
    }
    notify({StoreChange::Kind::SetInt, key, value, {}});
}

void Store::setString(std::string_view key, std::string_view value) {
    auto held = cache_.find(key);
    const std::string* s = held == cache_.end() ? nullptr : std::get_if<std::string>(&held->second);
    // The garage and the tutorial rewrite theirs every frame: that costs no copy.
    if (!s || *s != value) {
        change(key, StoreValue(std::string(value)));
        bool fresh = unsaved_.emplace(key).second;
        save(fresh ? std::vector<std::string_view>{key} : std::vector<std::string_view>{});
    }
    notify({StoreChange::Kind::SetString, key, 0, value});
}

void Store::commit(const StoreBatch& batch) {
    std::vector<std::string_view> fresh;
    bool changed = false;
    for (const auto& [key, value] : batch.writes_) {
        if (!change(key, value)) continue;
        changed = true;
        if (unsaved_.emplace(key).second) fresh.push_back(key);
    }
    if (changed) save(fresh);
    for (const auto& [key, value] : batch.writes_) {
        if (const int32_t* i = std::get_if<int32_t>(&value)) notify({StoreChange::Kind::SetInt, key, *i, {}});
        else notify({StoreChange::Kind::SetString, key, 0, std::get<std::string>(value)});
    }
}

void Store::eraseAll() {
    cache_.clear();
    unsaved_.clear();
    eraseOwed_ = true;
    save({});
    notify({StoreChange::Kind::EraseAll, {}, 0, {}});
}

bool Store::flush() {
    if (!hasUnsaved()) return true;
    save({});
    return !hasUnsaved();
}

void Store::setObserver(std::function<void(const StoreChange&)> observer) { observer_ = std::move(observer); }

void Store::setWarningSink(std::function<void(const std::string&)> sink) { warningSink_ = std::move(sink); }

void Store::notify(const StoreChange& change) const {
    if (observer_) observer_(change);
}

void Store::setAfterCommit(void (*hook)()) noexcept { g_afterCommit = hook; }

Store& Store::current() {
    if (g_current) return *g_current;
    static std::unique_ptr<Store> fallback = inMemory();
    return *fallback;
}

void Store::setCurrent(Store* store) { g_current = store; }

}  // namespace convoy
