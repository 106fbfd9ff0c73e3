#pragma once
// Generational handles: a reference to a scene object or component that reads as
// missing once the target is destroyed, instead of dangling.
#include <cstdint>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace convoy {

class GameObject;
class Component;
template <class T>
T* componentCast(Component* c);  // object.h

namespace detail {

struct SlotEntry {
    void* target = nullptr;
    uint32_t generation = 1;
};

// Index 0 is never handed out, so a zero handle is the null handle.
class SlotTable {
public:
    SlotTable() { entries_.resize(1); }
    uint32_t acquire(void* target);
    void release(uint32_t index);
    void* resolve(uint32_t index, uint32_t generation) const noexcept {
        if (index >= entries_.size()) return nullptr;
        const SlotEntry& e = entries_[index];
        return e.generation == generation ? e.target : nullptr;
    }
    uint32_t generation(uint32_t index) const noexcept { return entries_[index].generation; }

private:
    std::vector<SlotEntry> entries_;
    std::vector<uint32_t> free_;
};

// The current world's tables (handles resolve through them everywhere, every tick); an empty
// one while no world is current.
extern SlotTable* g_objectTable;
extern SlotTable* g_componentTable;
SlotTable& emptySlots();
inline SlotTable& objectSlots() { return g_objectTable ? *g_objectTable : emptySlots(); }
inline SlotTable& componentSlots() { return g_componentTable ? *g_componentTable : emptySlots(); }

[[noreturn]] void throwMissing(const char* what);

}  // namespace detail

// Thrown when code dereferences a handle whose target is gone; the engine catches it
// around every hook, logs it and carries on with the next component.
class MissingReference : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <class T>
class Ref {

public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const T* target);
    Ref(const T& target) : Ref(&target) {}
    template <class U>
    requires(std::is_base_of_v<T, U> && !std::is_same_v<T, U>) Ref(const Ref<U>& other)
        : index_(other.slotIndex()), generation_(other.slotGeneration()) {}

    T* get() const noexcept {
        if (index_ == 0) return nullptr;
        if constexpr (std::is_same_v<T, GameObject>) {
            return static_cast<GameObject*>(detail::objectSlots().resolve(index_, generation_));
        } else {
            return static_cast<T*>(static_cast<Component*>(detail::componentSlots().resolve(index_, generation_)));
        }
    }
    bool exists() const noexcept { return get() != nullptr; }
    explicit operator bool() const noexcept { return exists(); }
    T* operator->() const {
        T* p = get();
        if (!p) detail::throwMissing(std::is_same_v<T, GameObject> ? "scene object" : "component");
        return p;
    }
    T& operator*() const { return *operator->(); }

    // Identity: two handles are equal when they were made from the same target,
    // whether or not it still exists. A missing handle never equals a live one.
    friend bool operator==(const Ref& a, const Ref& b) noexcept {
        return a.index_ == b.index_ && a.generation_ == b.generation_;
    }
    friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return !a.exists(); }

    uint32_t slotIndex() const noexcept { return index_; }
    uint32_t slotGeneration() const noexcept { return generation_; }
    static Ref fromSlot(uint32_t index, uint32_t generation) {
        Ref r;
        r.index_ = index;
        r.generation_ = generation;
        return r;
    }

private:
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

// Downcast with a type check; missing or of another type gives the null handle.
template <class To, class From>
Ref<To> refCast(const Ref<From>& from) {
    if constexpr (std::is_same_v<To, GameObject>) {
        return from;
    } else {
        auto* p = componentCast<To>(from.get());
        return p ? Ref<To>(p) : Ref<To>();
    }
}

}  // namespace convoy

template <class T>
struct std::hash<convoy::Ref<T>> {
    size_t operator()(const convoy::Ref<T>& r) const noexcept {
        return std::hash<uint64_t>{}((uint64_t(r.slotGeneration()) << 32) | r.slotIndex());
    }
};
