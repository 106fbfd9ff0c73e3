#pragma once

// The persistent key-value store behind the game's saved progress: 32-bit integers and
// strings under case-sensitive keys, kept in one SQLite file (WAL journal, full sync).
// Reads come from an in-memory copy; every write goes into that copy first and is then
// committed to the file before it returns. A write the file refuses (disk full, locked,
// I/O error, read-only file) is kept in memory, named in one warning line, and tried again
// with the next write and by flush(); it never throws, so no caller is cut short.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace convoy {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a write did; the views are valid only during the observer call.
struct StoreChange {
    enum class Kind { SetInt, SetString, EraseAll } kind;
    std::string_view key;
    int32_t intValue = 0;
    std::string_view stringValue;
};

using StoreValue = std::variant<int32_t, std::string>;

// Writes that belong together (a purchase: the car's key and the money). Store::commit
// puts all of them on disk in one transaction or none of them. A later write of the same
// key in a batch wins.
class StoreBatch {
public:
    StoreBatch& setInt(std::string_view key, int32_t value);
    StoreBatch& setString(std::string_view key, std::string_view value);
    bool empty() const noexcept { return writes_.empty(); }
    size_t size() const noexcept { return writes_.size(); }
    void clear() noexcept { writes_.clear(); }

private:
    friend class Store;
    std::vector<std::pair<std::string, StoreValue>> writes_;
};

class Store {
public:
    // Opens or creates the SQLite file (and its directory). *warning gets one line when
    // something was not as it should be (it is cleared otherwise):
    // - a file SQLite reports as not a database or damaged is renamed aside, with its
    //   journal files, to "<file>.corrupt-<unix time>[-n]" and a fresh store starts;
    // - a good store that cannot be written (read-only file or folder) is read and played
    //   with in memory; its writes stay unsaved until the file takes them;
    // - a database that is no store of ours is left as it is and play starts in memory;
    // - a row holding no value of ours (a number out of 32-bit range, a wrong kind) reads
    //   as absent, its row left alone; every other key is kept.
    // Throws StoreError only when the file can be neither used nor read (a folder in its
    // place, no permission to read, I/O errors).
    static std::unique_ptr<Store> open(const std::filesystem::path& file, std::string* warning = nullptr);
    // Same behaviour, nothing on disk.
    static std::unique_ptr<Store> inMemory();

    // Tries once more to save what is unsaved.
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    bool has(std::string_view key) const;
    // Absent, or holding a string: the fallback.
    int32_t getInt(std::string_view key, int32_t fallback = 0) const;
    // Absent, or holding an int: "". The reference lasts until the next write or erase.
    const std::string& getString(std::string_view key) const;
    std::string getString(std::string_view key, std::string_view fallback) const;

    // Later reads see the value at once. It is committed with everything still unsaved
    // before the call returns (rewriting the value a key already holds touches no file);
    // when that fails it stays unsaved. Never throws StoreError.
    void setInt(std::string_view key, int32_t value);
    void setString(std::string_view key, std::string_view value);
    // One transaction: all of it or nothing on disk; the cache sees all of it.
    void commit(const StoreBatch& batch);
    void eraseAll();

    // Tries to save what is unsaved; true when nothing is left unsaved.
    bool flush();
    // Keys whose value the file does not hold yet (sorted), and whether an erase is pending.
    std::vector<std::string> unsavedKeys() const;
    bool hasUnsaved() const noexcept { return eraseOwed_ || !unsaved_.empty(); }
    // Why the last attempt to save failed ("" after a success).
    const std::string& lastError() const noexcept { return lastError_; }
    // The file cannot be written now (read-only, or not ours); writes live in memory.
    bool readOnly() const noexcept { return mode_ != Mode::Writable; }

    // Sorted by key.
    std::vector<std::pair<std::string, StoreValue>> entries() const;

    // Called after every write and erase, saved or not.
    void setObserver(std::function<void(const StoreChange&)> observer);
    // Where the warning lines of failed saves go (the engine's log when not set).
    void setWarningSink(std::function<void(const std::string&)> sink);

    // The process-wide store the game's components use. Without one set, a lazily made
    // in-memory store; setCurrent(nullptr) returns to that.
    static Store& current();
    static void setCurrent(Store* store);

    // Called in every store after each commit the file has taken (a write, a batch, an erase,
    // a retry that got through); a write that stays unsaved does not call it. The browser
    // build copies the data folder to the page's lasting storage then. Null: nothing.
    static void setAfterCommit(void (*hook)()) noexcept;

private:
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
    };
    using Cache = std::unordered_map<std::string, StoreValue, KeyHash, std::equal_to<>>;

    // Writable: db_ takes writes. ReadOnly: a good store whose file refuses writes; each
    // save tries to open it for writing again. Detached: the file is not ours to write.
    enum class Mode { Writable, ReadOnly, Detached };

    struct Opening;  // the steps of open(), in store.cpp

    Store() = default;
    bool attach(sqlite3* db);  // prepares the statements; false (db closed) on failure
    void detach();
    bool reopenWritable();
    bool change(std::string_view key, const StoreValue& value);  // into the cache; false if it held it
    // Commits every unsaved key; on failure warns once for each key in `fresh`.
    void save(const std::vector<std::string_view>& fresh);
    bool persist(std::string& error);
    void warn(const std::string& line);
    void notify(const StoreChange& change) const;

    Mode mode_ = Mode::Writable;
    std::filesystem::path file_;
    std::string detachedReason_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    Cache cache_;
    // Keys whose value the file does not hold (their value is in cache_; each was named in a
    // warning), and whether the file still holds rows an erase removed from the cache.
    std::unordered_set<std::string, KeyHash, std::equal_to<>> unsaved_;
    bool eraseOwed_ = false;
    bool eraseWarned_ = false;
    std::string lastError_;
    std::function<void(const StoreChange&)> observer_;
    std::function<void(const std::string&)> warningSink_;
};

}  // namespace convoy
