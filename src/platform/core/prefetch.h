#pragma once
// Prefetching scattered memory ahead of the loop that reads it: a walk over components, bodies or
// effects by pointer waits on every record otherwise.
#include <cstddef>
#include <cstdint>

namespace convoy {

// Every cache line of the bytes from p on.
inline void prefetchBytes(const void* p, size_t bytes) noexcept {
    const char* at = static_cast<const char*>(p);
    for (size_t line = 0; line < bytes; line += 64) __builtin_prefetch(at + line);
}

// Every cache line the bytes from p on reach into, wherever p lies in its line.
inline void prefetchSpan(const void* p, size_t bytes) noexcept {
    if (bytes == 0) return;
    const uintptr_t first = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(63);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(p) + bytes - 1) & ~uintptr_t(63);
    for (uintptr_t line = first; line <= last; line += 64) __builtin_prefetch(reinterpret_cast<const void*>(line));
}

// Every cache line of *p, of its static type.
template <class T>
inline void prefetchObject(const T* p) noexcept {
    prefetchBytes(p, sizeof(T));
}

}  // namespace convoy
