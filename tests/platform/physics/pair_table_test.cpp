#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "platform/physics/pair_table.h"

using namespace convoy;

namespace {

// Keys come and go at random, many sharing their home slots: the table always holds exactly what
// a plain map holds, each key found where it was put, with the contact point it was given (kept
// apart from the pair, it follows it when an erase moves the last pair into the hole).
TEST(PairTable, HoldsWhatWasPutAndNotWhatWasTakenAway) {
    PairTable table;
    std::map<uint64_t, int32_t> expected;
    uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 20000; ++round) {
        // Slots from a small range, so that pairs cluster as a level's do.
        const uint64_t key = (uint64_t(next() % 64) << 32) | (next() % 64);
        if (TriggerPair* p = table.find(key)) {
            ASSERT_EQ(expected.count(key), 1u);
            ASSERT_EQ(p->a, expected[key]);
            ASSERT_EQ(table.pointOf(*p).localPoint.x, float(expected[key]));
            ASSERT_EQ(table.pointOf(*p).localNormal.z, -float(expected[key]));
            if (next() % 2) {
                table.eraseAt(size_t(p - table.pairs().data()));
                expected.erase(key);
            }
        } else {
            ASSERT_EQ(expected.count(key), 0u);
            TriggerPair& added = table.insert(key);
            added.a = int32_t(round);
            table.pointOf(added) = {{float(round), 0, 0}, {0, 0, -float(round)}};
            expected[key] = int32_t(round);
        }
        ASSERT_EQ(table.pairs().size(), expected.size());
    }
    for (const auto& [key, a] : expected) {
        const TriggerPair* p = table.find(key);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->a, a);
        EXPECT_EQ(table.pointOf(*p).localPoint.x, float(a));
    }
    EXPECT_GT(expected.size(), 500u);  // the table grew past its first size on the way
    table.clear();
    EXPECT_EQ(table.find(expected.begin()->first), nullptr);
}

}  // namespace
