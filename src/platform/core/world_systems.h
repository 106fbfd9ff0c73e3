#pragma once
// Engine services that run at fixed points of the frame (physics, animation, sound, drawing),
// made on first use and held by the world for its whole life.
#include <algorithm>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace convoy {

class WorldSystem {
public:
    virtual ~WorldSystem() = default;
    // After the components' physics ticks, once per fixed step.
    virtual void physicsStep(float step) {}
    // After the after-frame tick, once per frame, in ascending presentOrder().
    virtual void present(float frameSeconds) {}
    virtual int presentOrder() const { return 0; }
    // The old scene's objects are gone and the new one is about to be built.
    virtual void sceneUnloaded() {}
};

// The world's services, one of each type: stepped in the order they were made, presented in
// their presentOrder() (ties in the order they were made).
class SystemList {
public:
    template <class S>
    S& get() {
        if (S* s = find<S>()) return *s;
        auto owned = std::make_unique<S>();
        S& made = *owned;
        systems_.emplace_back(std::type_index(typeid(S)), std::move(owned));
        presentOrder_.push_back(&made);
        std::stable_sort(presentOrder_.begin(), presentOrder_.end(),
                         [](WorldSystem* a, WorldSystem* b) { return a->presentOrder() < b->presentOrder(); });
        return made;
    }
    template <class S>
    S* find() const {
        for (auto& [type, sys] : systems_)
            if (type == std::type_index(typeid(S))) return static_cast<S*>(sys.get());
        return nullptr;
    }

    void physicsStep(float step) {
        for (auto& [type, sys] : systems_) sys->physicsStep(step);
    }
    void present(float frameSeconds) {
        for (WorldSystem* s : presentOrder_) s->present(frameSeconds);
    }
    void sceneUnloaded() {
        for (auto& [type, sys] : systems_) sys->sceneUnloaded();
    }
    void clear() {
        presentOrder_.clear();
        systems_.clear();
    }

private:
    std::vector<std::pair<std::type_index, std::unique_ptr<WorldSystem>>> systems_;
    std::vector<WorldSystem*> presentOrder_;
};

}  // namespace convoy
