#pragma once
// Replaces the global operator new and delete of the test program that includes this header
// (include it in exactly one of its source files) with forms that count allocations while
// armed. Every form is replaced, so that each allocation and its release come from the same
// place.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>

namespace counting_allocator {
inline std::atomic<bool> armed{false};
inline std::atomic<long> allocations{0};

inline void* counted(std::size_t n, std::size_t align = 0) {
    if (armed.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (n == 0) n = 1;
    if (align > alignof(std::max_align_t)) return std::aligned_alloc(align, (n + align - 1) / align * align);
    return std::malloc(n);
}
inline void* orThrow(void* p) {
    if (!p) throw std::bad_alloc();
    return p;
}

// How many allocations fn made.
inline long during(const std::function<void()>& fn) {
    allocations = 0;
    armed = true;
    fn();
    armed = false;
    return allocations.load();
}
}  // namespace counting_allocator

void* operator new(std::size_t n) { return counting_allocator::orThrow(counting_allocator::counted(n)); }
void* operator new[](std::size_t n) { return counting_allocator::orThrow(counting_allocator::counted(n)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counting_allocator::counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counting_allocator::counted(n); }
void* operator new(std::size_t n, std::align_val_t a) {
    return counting_allocator::orThrow(counting_allocator::counted(n, std::size_t(a)));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return counting_allocator::orThrow(counting_allocator::counted(n, std::size_t(a)));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
