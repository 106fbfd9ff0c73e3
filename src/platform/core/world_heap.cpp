// Large pages for the heap (world_heap.h). Needs Linux and glibc's malloc; compiled to nothing
// elsewhere. How: malloc is asked to grow the heap by a large pad at a time, made to grow it once
// now, and the range it took is marked for transparent huge pages, so that what is put there
// later is faulted in 2 MiB at a time; asked at program start (the core library's link options
// pull this file into every program). Data: one flag, so that it acts once.
#include "platform/core/world_heap.h"

#include <cstdlib>  // before the test below: it defines __GLIBC__ on glibc

#if defined(__linux__) && defined(__GLIBC__) && !defined(__EMSCRIPTEN__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#endif

namespace convoy {

#if defined(__linux__) && defined(__GLIBC__) && !defined(__EMSCRIPTEN__)

void preferLargeHeapPages() noexcept {
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
    // Address space only: pages are backed when first touched. Far beyond what a level needs,
    // so the heap does not outgrow the marked range.
    constexpr size_t kPad = size_t(1) << 30;
    constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
    // (The pad also keeps that much at the top when blocks there are freed: the range stays.)
    if (mallopt(M_TOP_PAD, int(kPad)) == 0) return;
    // Big arrays (a world's records, the physics pairs) from the heap too, not from mappings of
    // their own on small pages: up to the size malloc would come to by itself on 64 bits.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    char* const before = static_cast<char*>(sbrk(0));
    // Small blocks come from the top of the heap: a few of them use up what is left there and make
    // malloc grow it, now by the pad. (A malloc that does not use sbrk never grows it: then
    // nothing is marked.)
    void* volatile blocks[64];  // volatile: a compiler may drop a malloc whose block is only freed
    int made = 0;
    while (made < 64 && static_cast<char*>(sbrk(0)) == before) {
        blocks[made] = std::malloc(32 << 10);
        if (!blocks[made]) break;
        ++made;
    }
    char* const after = static_cast<char*>(sbrk(0));
    for (int i = 0; i < made; ++i) std::free(blocks[i]);
    const uintptr_t from = (reinterpret_cast<uintptr_t>(before) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(after) & ~(kLargePage - 1);
    if (after > before && to > from) {
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    } else {
        mallopt(M_TOP_PAD, 128 << 10);  // glibc's own, for a heap that could not grow so far
    }
}

namespace {
// At program start, before anything is made in bulk.
const bool kAskedAtStart = (preferLargeHeapPages(), true);
}  // namespace

#else

void preferLargeHeapPages() noexcept {}

#endif

}  // namespace convoy

// Named by the core library's link options, so that every program linked with it has this file,
// and so the request at start, without calling anything here.
extern "C" const bool convoy_world_heap_linked = true;
