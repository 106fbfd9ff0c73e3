// The analytics outbox on SQLite (libsqlite3): table analytics_outbox(id, body) in the
// progress file, WAL journal and full sync like the store, every value a bound parameter.
// Rows come back in the order they were added (rowid order).
#include "platform/store/outbox.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "platform/store/store.h"

namespace convoy {

namespace {

constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS analytics_outbox(id TEXT PRIMARY KEY NOT NULL, body TEXT NOT NULL)";
constexpr const char* kInsert = "INSERT OR IGNORE INTO analytics_outbox(id, body) VALUES (?1, ?2)";
constexpr const char* kDelete = "DELETE FROM analytics_outbox WHERE id = ?1";
constexpr const char* kDropOldest =
    "DELETE FROM analytics_outbox WHERE rowid IN (SELECT rowid FROM analytics_outbox ORDER BY rowid "
    "LIMIT max(0, (SELECT count(*) FROM analytics_outbox) - ?1))";

// Reads the connection's latest error, so call it before anything else on that connection can
// replace the message.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    throw StoreError("analytics outbox: " + std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

void exec(sqlite3* db, const char* sql, std::string_view what) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, what);
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql, std::string_view what) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) fail(db, what);
    return stmt;
}

sqlite3* connect(const std::string& name) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        // SQLite can hand back a handle even when opening fails, so it is closed here, after the
        // message it owns has been copied.
        sqlite3_close_v2(db);
        throw StoreError("analytics outbox: cannot open " + name + ": " + why);
    }
    sqlite3_extended_result_codes(db, 1);
    // The store writes the same file from this process; wait for it rather than fail.
    sqlite3_busy_timeout(db, 2000);
    try {
        // An in-memory database keeps its own journal mode and reports no error here, so
        // inMemory() can share this path.
        exec(db, "PRAGMA journal_mode=WAL", "setting the journal mode");
        exec(db, "PRAGMA synchronous=FULL", "setting the sync mode");
        exec(db, kCreate, "creating the table");
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    return db;
}

std::string_view text(sqlite3_stmt* stmt, int column) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    // The view points into SQLite's own buffer and dies with the next step or finalize; pending()
    // copies it into strings at once.
    return p ? std::string_view(p, size_t(sqlite3_column_bytes(stmt, column))) : std::string_view();
}

// An empty view may have no data pointer, which SQLite would store as NULL.
const char* data(std::string_view s) { return s.data() ? s.data() : ""; }

}  // namespace

std::unique_ptr<Outbox> Outbox::open(const std::filesystem::path& file) {
    std::error_code ec;
    // An absolute path makes a file named ":memory:" a real file in the working directory instead
    // of SQLite's in-memory database.
    std::filesystem::path path = std::filesystem::absolute(file, ec);
    if (ec) throw StoreError("analytics outbox: bad path " + file.string());
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    return std::unique_ptr<Outbox>(new Outbox(connect(path.string())));
}

std::unique_ptr<Outbox> Outbox::inMemory() { return std::unique_ptr<Outbox>(new Outbox(connect(":memory:"))); }

Outbox::Outbox(sqlite3* db) : db_(db) {
    // A constructor that throws never gets its destructor run, so the handle and any statement
    // already prepared are released here; finalizing a null statement does nothing.
    try {
        insert_ = prepare(db_, kInsert, "preparing the insert");
        delete_ = prepare(db_, kDelete, "preparing the delete");
    } catch (...) {
        sqlite3_finalize(insert_);
        sqlite3_close_v2(db_);
        throw;
    }
}

Outbox::~Outbox() {
    sqlite3_finalize(insert_);
    sqlite3_finalize(delete_);
    sqlite3_close_v2(db_);
}

void Outbox::add(std::string_view id, std::string_view body) {
    // A null id or body would break NOT NULL, and OR IGNORE would drop the row while still
    // reporting success, hence data(). The bindings are not copied, so both views must stay valid
    // until the step is done.
    sqlite3_bind_text(insert_, 1, data(id), int(id.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert_, 2, data(body), int(body.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(insert_);
    std::string error = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
    sqlite3_reset(insert_);
    sqlite3_clear_bindings(insert_);
    if (rc != SQLITE_DONE) throw StoreError("analytics outbox: cannot keep report " + std::string(id) + ": " + error);
}

std::vector<Outbox::Message> Outbox::pending() const {
    sqlite3_stmt* q = nullptr;
    // Ordering by id would compare text, putting "run-10" before "run-2"; rowid follows insertion.
    if (sqlite3_prepare_v2(db_, "SELECT id, body FROM analytics_outbox ORDER BY rowid", -1, &q, nullptr) != SQLITE_OK)
        fail(db_, "reading");
    std::vector<Message> out;
    int rc;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) out.push_back({std::string(text(q, 0)), std::string(text(q, 1))});
    sqlite3_finalize(q);
    if (rc != SQLITE_DONE) fail(db_, "reading");
    return out;
}

void Outbox::remove(const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    // Takes the write lock up front, so any wait for another writer happens before the first
    // delete.
    exec(db_, "BEGIN IMMEDIATE", "starting the removal");
    for (const std::string& id : ids) {
        sqlite3_bind_text(delete_, 1, id.data(), int(id.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(delete_);
        // A statement must be reset before it can be bound again for the next id.
        sqlite3_reset(delete_);
        sqlite3_clear_bindings(delete_);
        if (rc != SQLITE_DONE) {
            std::string error = sqlite3_errmsg(db_);
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw StoreError("analytics outbox: cannot remove delivered reports: " + error);
        }
    }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // Copied before the rollback, which would replace the message. The rollback matters
        // because a failed COMMIT can leave the transaction open, and later add() calls would then
        // join it uncommitted.
        std::string error = sqlite3_errmsg(db_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw StoreError("analytics outbox: cannot remove delivered reports: " + error);
    }
}

std::size_t Outbox::dropOldest(std::size_t keep) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db_, kDropOldest, -1, &q, nullptr) != SQLITE_OK) fail(db_, "dropping the oldest");
    sqlite3_bind_int64(q, 1, sqlite3_int64(std::min<std::size_t>(keep, INT64_MAX)));
    const int rc = sqlite3_step(q);
    sqlite3_finalize(q);
    if (rc != SQLITE_DONE) fail(db_, "dropping the oldest");
    return std::size_t(sqlite3_changes(db_));
}

// Asks the table each time, so add() and remove() have no counter to keep in step.
std::size_t Outbox::count() const {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM analytics_outbox", -1, &q, nullptr) != SQLITE_OK)
        fail(db_, "counting");
    std::size_t n = sqlite3_step(q) == SQLITE_ROW ? std::size_t(sqlite3_column_int64(q, 0)) : 0;
    sqlite3_finalize(q);
    return n;
}

}  // namespace convoy
