#pragma once
// Scene loading's private records, shared by the world's two files: the scene source that
// holds scenes built by code, and an asynchronous load in flight.
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/world.h"

namespace convoy {

namespace detail {

// Scenes built by code: tests and tools register them by name.
class CodeSceneSource : public SceneSource {
public:
    std::vector<std::pair<std::string, std::function<void(World&)>>> scenes;

    bool has(std::string_view name) const override { return findBuilder(name) != nullptr; }

    std::unique_ptr<PreparedScene> prepare(std::string_view name, std::string& error) const override;

    const std::function<void(World&)>* findBuilder(std::string_view name) const {
        for (auto& [n, b] : scenes)
            if (n == name) return &b;
        return nullptr;
    }
};

}  // namespace detail

// A scene being read and checked on a worker thread; built on the main thread once it is ready
// and the load allows activation.
struct World::PendingAsync {
    std::shared_ptr<AsyncSceneLoad> state;
    std::future<std::unique_ptr<PreparedScene>> future;
    std::shared_ptr<std::string> error = std::make_shared<std::string>();
    std::unique_ptr<PreparedScene> prepared;
    bool ready = false;
};

}  // namespace convoy
