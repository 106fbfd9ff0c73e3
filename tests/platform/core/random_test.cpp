/*
 * Draws from generators with fixed seeds and checks that sequences repeat, that results stay
 * within bounds and that they spread evenly. The fixed seeds also make the statistical tolerances
 * repeatable from run to run. Integer ranges leave out their maximum, while float ranges may
 * return both ends. One test uses the shared convoy::random() source, whose sequence is set by
 * constructing a World.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/random.h"
#include "platform/core/world.h"

using convoy::Random;

TEST(Random, SameSeedGivesTheSameSequenceAndOtherSeedsDiffer) {
    Random a(42), b(42), c(43);
    int same = 0;
    for (int i = 0; i < 100; ++i) {
        const uint64_t x = a.nextBits();
        EXPECT_EQ(x, b.nextBits());
        same += x == c.nextBits();
    }
    // Equal 64-bit draws from differently seeded generators are extremely unlikely, so even this
    // loose limit catches a seed that is ignored.
    EXPECT_LT(same, 3);
    a.reseed(7);
    b.reseed(7);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(a.range(0, 1000), b.range(0, 1000));
        EXPECT_EQ(a.range(-1.0f, 1.0f), b.range(-1.0f, 1.0f));
    }
}

TEST(Random, TheWorldsSourceIsSeededFromTheWorld) {
    std::vector<int> first, second;
    {
        convoy::World w(99);
        for (int i = 0; i < 10; ++i) first.push_back(convoy::random().range(0, 100));
    }
    {
        convoy::World w(99);
        for (int i = 0; i < 10; ++i) second.push_back(convoy::random().range(0, 100));
    }
    EXPECT_EQ(first, second);
}

struct IntRange {
    int32_t min, max;
};
class RandomInt : public ::testing::TestWithParam<IntRange> {};

TEST_P(RandomInt, IntegerRangeIsHalfOpenAndCoversEveryValue) {
    const IntRange r = GetParam();
    Random rng(5);
    const int span = r.max - r.min;
    std::vector<int> counts(static_cast<size_t>(span), 0);
    const int draws = 2000 * span;
    for (int i = 0; i < draws; ++i) {
        const int32_t v = rng.range(r.min, r.max);
        ASSERT_GE(v, r.min);
        ASSERT_LT(v, r.max);
        ++counts[static_cast<size_t>(v - r.min)];
    }
    // Roughly uniform: every value within 15% of its share.
    for (int c : counts) EXPECT_NEAR(c, 2000, 300);
}

// The range 10 to 11 holds a single value, and -3 to 4 crosses zero.
INSTANTIATE_TEST_SUITE_P(Ranges, RandomInt,
                         ::testing::Values(IntRange{0, 2}, IntRange{0, 5}, IntRange{-3, 4}, IntRange{10, 11},
                                           IntRange{1, 13}));

TEST(Random, EmptyOrReversedIntegerRangeReturnsTheMinimum) {
    Random rng(1);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(rng.range(4, 4), 4);
        EXPECT_EQ(rng.range(9, 3), 9);
    }
}

// The width here is 2^32 - 1, which does not fit a signed 32-bit integer.
TEST(Random, ExtremeIntegerRangeStaysInBounds) {
    Random rng(3);
    for (int i = 0; i < 1000; ++i) {
        const int32_t v = rng.range(INT32_MIN, INT32_MAX);
        EXPECT_LT(v, INT32_MAX);
    }
}

TEST(Random, FloatRangeIsClosedAndRoughlyUniform) {
    Random rng(11);
    const int draws = 100000;
    int low = 0, high = 0;
    double sum = 0;
    float mn = 10, mx = -10;
    for (int i = 0; i < draws; ++i) {
        const float v = rng.range(-2.0f, 6.0f);
        ASSERT_GE(v, -2.0f);
        ASSERT_LE(v, 6.0f);
        mn = std::min(mn, v);
        mx = std::max(mx, v);
        sum += v;
        low += v < 2.0f;
        high += v >= 2.0f;
    }
    EXPECT_NEAR(sum / draws, 2.0, 0.05);
    // The midpoint 2 splits the range, so about 50000 draws fall below it, give or take 2000.
    EXPECT_NEAR(low, draws / 2, draws / 50);
    EXPECT_LT(mn, -1.99f);
    EXPECT_GT(mx, 5.99f);
    (void)high;
}

TEST(Random, FloatRangeAcceptsBoundsInEitherOrderAndAnEmptySpan) {
    Random rng(2);
    for (int i = 0; i < 1000; ++i) {
        // Unlike the integer form, reversed bounds still span the range between them.
        const float v = rng.range(1.0f, -1.0f);
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
        EXPECT_EQ(rng.range(3.5f, 3.5f), 3.5f);
        const float u = rng.value();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
}
