// The heap a world's objects come from is marked for large pages from program start on (nothing
// in the test calls for it): what the kernel shows of the mapping that holds a block allocated
// once a world is made. Needs Linux with glibc's malloc
// and transparent huge pages offered at all (skipped otherwise).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/world.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define CONVOY_OWN_MALLOC 1  // a sanitizer's malloc, which never grows the heap by sbrk
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CONVOY_OWN_MALLOC 1
#endif

namespace {

// The "VmFlags" line of the mapping of /proc/self/smaps that holds p, or "" if none does.
std::string flagsOfMappingHolding(const void* p) {
    std::ifstream smaps("/proc/self/smaps");
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t lo = 0, hi = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> lo >> dash >> hi && dash == '-') {
            inside = lo <= at && at < hi;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return "";
}

}  // namespace

TEST(HeapPages, TheHeapAWorldUsesIsMarkedForLargePages) {
#if !defined(__linux__) || !defined(__GLIBC__) || defined(CONVOY_OWN_MALLOC)
    GTEST_SKIP() << "large heap pages are asked for on Linux with glibc's malloc only";
#else
    std::ifstream offered("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    if (!std::getline(offered, modes) || modes.find("[never]") != std::string::npos)
        GTEST_SKIP() << "this kernel offers no transparent huge pages";
    convoy::World w;
    // Bigger than the part of the heap below the marked range (under one large page), so that
    // its end lies in that range wherever the block starts.
    constexpr size_t kBlock = 4 << 20;
    char* block = static_cast<char*>(std::malloc(kBlock));
    ASSERT_NE(block, nullptr);
    const std::string flags = flagsOfMappingHolding(block + kBlock - 1);
    std::free(block);
    EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
#endif
}
