#pragma once
// A durable queue of outgoing messages (the analytics reports bound for a collector), kept in
// its own table "analytics_outbox" of the saved-progress file, next to the store's table and
// untouched by it. Each message has a unique id; add() has committed it before it returns,
// and it stays until remove() is called for it once delivered, so a killed or offline game sends
// its backlog on the next run. Main thread only, like the store.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace convoy {

class Outbox {
public:
    struct Message {
        std::string id;
        std::string body;
    };

    // Opens (and makes, with its folder) the SQLite file and the outbox table in it. Throws
    // StoreError when it cannot.
    static std::unique_ptr<Outbox> open(const std::filesystem::path& file);
    static std::unique_ptr<Outbox> inMemory();
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // Committed before it returns; throws StoreError when it cannot be (an id already
    // there keeps its first body).
    void add(std::string_view id, std::string_view body);
    // Every waiting message, oldest first.
    std::vector<Message> pending() const;
    // One transaction; ids not there are ignored. Throws StoreError.
    void remove(const std::vector<std::string>& ids);
    // Removes the oldest messages until at most `keep` are left; returns how many went.
    // Throws StoreError.
    std::size_t dropOldest(std::size_t keep);
    std::size_t count() const;

private:
    explicit Outbox(sqlite3* db);
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
};

}  // namespace convoy
