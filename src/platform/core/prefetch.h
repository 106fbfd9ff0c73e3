#pragma once
// Prefetching scattered memory ahead of the loop that reads it: a walk over components, bodies or
// effects by pointer waits on every record otherwise.
#include <cstddef>

namespace convoy {

// Every cache line of the bytes from p on.
inline void prefetchBytes(const void* p, size_t bytes) noexcept {
    const char* at = static_cast<const char*>(p);
    for (size_t line = 0; line < bytes; line += 64) __builtin_prefetch(at + line);
}

// Every cache line of *p, of its static type.
template <class T>
inline void prefetchObject(const T* p) noexcept {
    prefetchBytes(p, sizeof(T));
}

}  // namespace convoy
