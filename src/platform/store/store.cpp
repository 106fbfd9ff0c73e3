#include "platform/store/store.h"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <system_error>

namespace convoy {

namespace {

// Exactly one of ival and sval holds the value; the key compares byte for byte.
constexpr const char* kCreateTable =
    "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT,"
    " CHECK ((ival IS NULL) <> (sval IS NULL)))";
constexpr const char* kUpsert = "INSERT OR REPLACE INTO kv(key, ival, sval) VALUES (?1, ?2, ?3)";
constexpr const char* kDeleteAll = "DELETE FROM kv";

Store* g_current = nullptr;

// The file cannot serve as the store: it is put aside and a fresh one started.
struct NotAStore {
    std::string reason;
};

bool meansNotAStore(int rc) {
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return true;
    default:
        return false;  // busy, out of memory, disk errors: the file may be fine, leave it alone
    }
}

[[noreturn]] void fail(sqlite3* db, int rc, std::string_view what) {
    std::string message = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (meansNotAStore(rc)) throw NotAStore{message};
    throw StoreError("progress store: " + message);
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

// Checks that the file holds nothing but our table (or nothing at all) and reads it.
// Returns false when the file has no tables yet.
template <class Cache>
bool validateAndLoad(sqlite3* db, Cache& cache) {
    std::vector<std::pair<std::string, std::string>> objects;
    {
        // The analytics outbox keeps its own table in the same file (platform/store/outbox.h).
        Statement q{prepare(db, "SELECT type, name FROM sqlite_master WHERE substr(name, 1, 7) <> 'sqlite_'"
                                " AND name <> 'analytics_outbox'",
                            "reading the schema")};
        int rc;
        while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW)
            objects.emplace_back(columnText(q.stmt, 0), columnText(q.stmt, 1));
        if (rc != SQLITE_DONE) fail(db, rc, "reading the schema");
    }
    if (objects.empty()) return false;
    if (objects.size() != 1 || objects[0] != std::pair<std::string, std::string>("table", "kv"))
        throw NotAStore{"it holds tables of something else"};

    struct Column { const char* name; const char* type; int pk; };
    constexpr Column expected[] = {{"key", "TEXT", 1}, {"ival", "INTEGER", 0}, {"sval", "TEXT", 0}};
    {
        Statement q{prepare(db, "PRAGMA table_info(kv)", "reading the columns")};
        size_t n = 0;
        int rc;
        while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
            if (n >= std::size(expected) || columnText(q.stmt, 1) != expected[n].name ||
                columnText(q.stmt, 2) != expected[n].type || sqlite3_column_int(q.stmt, 5) != expected[n].pk)
                throw NotAStore{"its table has the wrong columns"};
            ++n;
        }
        if (rc != SQLITE_DONE) fail(db, rc, "reading the columns");
        if (n != std::size(expected)) throw NotAStore{"its table has the wrong columns"};
    }
    {
        Statement q{prepare(db, "PRAGMA quick_check", "checking the file")};
        int rc = sqlite3_step(q.stmt);
        if (rc != SQLITE_ROW) fail(db, rc, "checking the file");
        if (columnText(q.stmt, 0) != "ok") throw NotAStore{"it is damaged"};
    }
    Statement q{prepare(db, "SELECT key, ival, sval FROM kv", "reading the values")};
    int rc;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
        int keyType = sqlite3_column_type(q.stmt, 0);
        int intType = sqlite3_column_type(q.stmt, 1);
        int textType = sqlite3_column_type(q.stmt, 2);
        if (keyType != SQLITE_TEXT) throw NotAStore{"it holds a key that is not text"};
        std::string key(columnText(q.stmt, 0));
        if (intType == SQLITE_INTEGER && textType == SQLITE_NULL) {
            sqlite3_int64 v = sqlite3_column_int64(q.stmt, 1);
            if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
                throw NotAStore{"it holds a number out of range"};
            cache.emplace(std::move(key), StoreValue(int32_t(v)));
        } else if (intType == SQLITE_NULL && textType == SQLITE_TEXT) {
            cache.emplace(std::move(key), StoreValue(std::string(columnText(q.stmt, 2))));
        } else {
            throw NotAStore{"it holds a value of the wrong kind"};
        }
    }
    if (rc != SQLITE_DONE) fail(db, rc, "reading the values");
    return true;
}

// Opens `name` as the store or throws NotAStore / StoreError; the connection is closed on failure.
template <class Cache>
sqlite3* openConnection(const std::string& name, Cache& cache) {
    cache.clear();
    Connection c;
    int rc = sqlite3_open_v2(name.c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) fail(c.db, rc, "opening");
    sqlite3_extended_result_codes(c.db, 1);
    // Another copy of the game writing at the same moment should make us wait, not fail.
    sqlite3_busy_timeout(c.db, 2000);
    if (sqlite3_db_readonly(c.db, "main") == 1) throw NotAStore{"it cannot be written"};
    // Validation reads only, so a file put aside keeps its bytes.
    bool existing = validateAndLoad(c.db, cache);
    try {
        exec(c.db, "PRAGMA journal_mode=WAL", "setting the journal mode");
        exec(c.db, "PRAGMA synchronous=FULL", "setting the sync mode");
        if (!existing) exec(c.db, kCreateTable, "creating the table");
    } catch (const NotAStore& e) {
        // The file is a good store; what failed is around it, so keep it where it is.
        throw StoreError("progress store: " + e.reason);
    }
    return c.release();
}

std::filesystem::path withSuffix(const std::filesystem::path& file, const std::string& suffix) {
    return std::filesystem::path(file.native() + suffix);
}

bool pathExists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Renames the file (and any journal of it) to a name not yet taken; returns the new name.
std::filesystem::path moveAside(const std::filesystem::path& file) {
    std::string base = ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string suffix = base;
    for (int n = 1; pathExists(withSuffix(file, suffix)); ++n) suffix = base + "-" + std::to_string(n);
    std::filesystem::path aside = withSuffix(file, suffix);
    std::error_code ec;
    std::filesystem::rename(file, aside, ec);
    if (ec)
        throw StoreError("progress store: cannot move the unusable file " + file.string() + " aside: " + ec.message());
    // A stale journal next to the fresh file would be replayed into it.
    for (const char* journal : {"-wal", "-shm", "-journal"}) {
        std::filesystem::path from = withSuffix(file, journal);
        if (!pathExists(from)) continue;
        std::filesystem::rename(from, withSuffix(aside, journal), ec);
        if (ec) std::filesystem::remove(from, ec);
    }
    return aside;
}

} // namespace

Store::Store(sqlite3* db) : db_(db) {
    try {
        upsert_ = prepare(db_, kUpsert, "preparing the write");
        deleteAll_ = prepare(db_, kDeleteAll, "preparing the erase");
    } catch (const NotAStore& e) {
        sqlite3_finalize(upsert_);
        sqlite3_close_v2(db_);
        throw StoreError("progress store: " + e.reason);
    } catch (...) {
        sqlite3_finalize(upsert_);
        sqlite3_close_v2(db_);
        throw;
    }
}

Store::~Store() {
    if (g_current == this) g_current = nullptr;
    sqlite3_finalize(upsert_);
    sqlite3_finalize(deleteAll_);
    sqlite3_close_v2(db_);
}

std::unique_ptr<Store> Store::open(const std::filesystem::path& file, std::string* warning) {
    if (warning) warning->clear();
    std::error_code ec;
    // Absolute, so that names like ":memory:" are taken as files.
    std::filesystem::path path = std::filesystem::absolute(file, ec);
    if (ec) throw StoreError("progress store: bad path " + file.string() + ": " + ec.message());
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) throw StoreError("progress store: cannot create " + path.parent_path().string() + ": " + ec.message());
    }
    Cache cache;
    sqlite3* db = nullptr;
    try {
        db = openConnection(path.string(), cache);
    } catch (const NotAStore& bad) {
        if (!pathExists(path))
            throw StoreError("progress store: cannot create " + path.string() + ": " + bad.reason);
        std::filesystem::path aside = moveAside(path);
        try {
            db = openConnection(path.string(), cache);
        } catch (const NotAStore& again) {
            throw StoreError("progress store: cannot create " + path.string() + ": " + again.reason);
        }
        if (warning)
            *warning = "progress store " + path.string() + " was not usable (" + bad.reason + "); kept it as " +
                       aside.string() + " and started a fresh store";
    }
    std::unique_ptr<Store> store(new Store(db));
    store->cache_ = std::move(cache);
    return store;
}

std::unique_ptr<Store> Store::inMemory() {
    Cache cache;
    try {
        return std::unique_ptr<Store>(new Store(openConnection(":memory:", cache)));
    } catch (const NotAStore& e) {
        throw StoreError("progress store in memory: " + e.reason);
    }
}

bool Store::has(std::string_view key) const {
    return cache_.find(key) != cache_.end();
}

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

void Store::write(std::string_view key, const StoreValue& value) {
    // The value already held is already on disk; some callers rewrite theirs every frame.
    auto held = cache_.find(key);
    if (held != cache_.end() && held->second == value) return;

    // An empty view may have no data pointer, which SQLite would store as NULL.
    auto text = [](std::string_view s) { return s.data() ? s.data() : ""; };
    sqlite3_bind_text(upsert_, 1, text(key), int(key.size()), SQLITE_STATIC);
    if (const int32_t* i = std::get_if<int32_t>(&value)) {
        sqlite3_bind_int(upsert_, 2, *i);
        sqlite3_bind_null(upsert_, 3);
    } else {
        const std::string& s = std::get<std::string>(value);
        sqlite3_bind_null(upsert_, 2);
        sqlite3_bind_text(upsert_, 3, s.data(), int(s.size()), SQLITE_STATIC);
    }
    int rc = sqlite3_step(upsert_);
    std::string error = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    if (rc != SQLITE_DONE) throw StoreError("progress store: cannot save \"" + std::string(key) + "\": " + error);

    if (held != cache_.end()) held->second = value;
    else cache_.emplace(std::string(key), value);
}

void Store::setInt(std::string_view key, int32_t value) {
    write(key, StoreValue(value));
    notify({StoreChange::Kind::SetInt, key, value, {}});
}

void Store::setString(std::string_view key, std::string_view value) {
    write(key, StoreValue(std::string(value)));
    notify({StoreChange::Kind::SetString, key, 0, value});
}

void Store::eraseAll() {
    int rc = sqlite3_step(deleteAll_);
    std::string error = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
    sqlite3_reset(deleteAll_);
    if (rc != SQLITE_DONE) throw StoreError("progress store: cannot erase: " + error);
    cache_.clear();
    notify({StoreChange::Kind::EraseAll, {}, 0, {}});
}

std::vector<std::pair<std::string, StoreValue>> Store::entries() const {
    std::vector<std::pair<std::string, StoreValue>> all(cache_.begin(), cache_.end());
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return all;
}

void Store::setObserver(std::function<void(const StoreChange&)> observer) {
    observer_ = std::move(observer);
}

void Store::notify(const StoreChange& change) const {
    if (observer_) observer_(change);
}

Store& Store::current() {
    if (g_current) return *g_current;
    static std::unique_ptr<Store> fallback = inMemory();
    return *fallback;
}

void Store::setCurrent(Store* store) {
    g_current = store;
}

} // namespace convoy
