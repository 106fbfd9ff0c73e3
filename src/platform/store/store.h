#pragma once

// The persistent key-value store behind the game's saved progress: 32-bit integers and
// strings under case-sensitive keys, kept in one SQLite file. Reads come from an
// in-memory copy; every write is committed to the file before it returns.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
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

class Store {
public:
    // Opens or creates the SQLite file (and its directory). A file that is not a valid
    // store (not SQLite, wrong schema, damaged, unreadable or read-only) is renamed aside
    // to "<file>.corrupt-<unix time>[-n]" and a fresh store starts; *warning then gets one
    // line saying so (it is cleared otherwise). Throws StoreError only when no store can
    // be made at all.
    static std::unique_ptr<Store> open(const std::filesystem::path& file, std::string* warning = nullptr);
    // Same behaviour, nothing on disk.
    static std::unique_ptr<Store> inMemory();

    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    bool has(std::string_view key) const;
    // Absent, or holding a string: the fallback.
    int32_t getInt(std::string_view key, int32_t fallback = 0) const;
    // Absent, or holding an int: "". The reference lasts until the next write or erase.
    const std::string& getString(std::string_view key) const;
    std::string getString(std::string_view key, std::string_view fallback) const;

    // Each write is committed before it returns (rewriting the value a key already holds
    // touches no file); on failure it throws StoreError and reads keep answering what was
    // there before. The observer hears of every write either way.
    void setInt(std::string_view key, int32_t value);
    void setString(std::string_view key, std::string_view value);
    void eraseAll();

    // Sorted by key.
    std::vector<std::pair<std::string, StoreValue>> entries() const;

    // Called after every successful write and erase.
    void setObserver(std::function<void(const StoreChange&)> observer);

    // The process-wide store the game's components use. Without one set, a lazily made
    // in-memory store; setCurrent(nullptr) returns to that.
    static Store& current();
    static void setCurrent(Store* store);

private:
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
    };
    using Cache = std::unordered_map<std::string, StoreValue, KeyHash, std::equal_to<>>;

    explicit Store(sqlite3* db);
    void write(std::string_view key, const StoreValue& value);
    void notify(const StoreChange& change) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    Cache cache_;
    std::function<void(const StoreChange&)> observer_;
};

} // namespace convoy
