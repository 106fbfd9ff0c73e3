// The floating-point text fallback the browser build uses: the library's own shortest
// round-trip form (checked against it where the library has one), and from_chars' parsing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "platform/core/number_chars.h"

namespace fb = convoy::chars_fallback;

namespace {

// The result is cut at r.ptr, so toChars need not write a terminator. 64 characters leave ample
// room: a long case such as 2.2250738585072014e-308 takes 23.
template <class F>
std::string text(F v) {
    char buf[64];
    auto r = fb::toChars(buf, buf + sizeof buf, v);
    EXPECT_EQ(r.ec, std::errc());
    return std::string(buf, r.ptr);
}

// Requires the whole text to be consumed, so a parser that stops early fails here even when the
// value happens to be right. The checks are non-fatal: after a failed parse the caller still gets
// v, which starts at zero.
template <class F>
F parsed(const std::string& s) {
    F v{};
    auto r = fb::fromChars(s.data(), s.data() + s.size(), v);
    EXPECT_EQ(r.ec, std::errc()) << s;
    EXPECT_EQ(r.ptr, s.data() + s.size()) << s;
    return v;
}

// Bit patterns from a fixed xorshift, so every platform checks the same values.
uint64_t next(uint64_t& s) {
    // The state must not be zero, because xorshift maps zero to itself and would repeat it
    // forever. The seeds used below are both nonzero.
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

}  // namespace

TEST(NumberChars, DoublesPrintInTheShortestForm) {
    // A whole number past its shortest digits prints its exact value, as the library does.
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {20, "20"},
        {0.1, "0.1"},
        {1, "1"},
        {-3, "-3"},
        {0, "0"},
        {-0.0, "-0"},
        {0.5, "0.5"},
        {1.5, "1.5"},
        {-2.25, "-2.25"},
        {100, "100"},
        {1234567, "1234567"},
        {0.3, "0.3"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {1e-5, "1e-05"},
        {0.0001, "1e-04"},
        {0.001, "0.001"},
        {1e21, "1e+21"},
        {1e22, "1e+22"},
        {123456789012345680000.0, "123456789012345683968"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {9007199254740993.0, "9007199254740992"},
        {0.016666666666666666, "0.016666666666666666"},
        {60, "60"},
        {-1e-7, "-1e-07"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.v), c.text) << c.text;
    EXPECT_EQ(text(std::nan("")), "nan");
}

TEST(NumberChars, FloatsPrintInTheShortestFormOfTheFloat) {
    const struct {
        float v;
        const char* text;
    } cases[] = {
        {20.0f, "20"},
        {0.1f, "0.1"},
        {-0.75f, "-0.75"},
        {1.0f / 3, "0.33333334"},
        {16777216.0f, "16777216"},
        {123456792.0f, "123456792"},
        {1e10f, "1e+10"},
        {3.4028235e38f, "3.4028235e+38"},
        {1e-45f, "1e-45"},
        {1.17549435e-38f, "1.1754944e-38"},
        {0.016666668f, "0.016666668"},
        {2.5e-3f, "0.0025"},
        {8.0f, "8"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.v), c.text) << c.text;
}

TEST(NumberChars, EveryTextReadsBackAsTheSameValue) {
    uint64_t s = 0x9e3779b97f4a7c15ull;
    for (int i = 0; i < 20000; ++i) {
        // Raw bits reach the full range of exponents, subnormals included, which uniformly drawn
        // numbers would hardly touch. Patterns that are infinite or NaN are skipped below, since
        // NaN never compares equal to itself.
        const uint64_t bits = next(s);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        float f;
        const uint32_t fbits = static_cast<uint32_t>(bits >> 32);
        std::memcpy(&f, &fbits, sizeof f);
        if (std::isfinite(d)) {
            ASSERT_EQ(parsed<double>(text(d)), d) << text(d);
        }
        if (std::isfinite(f)) {
            ASSERT_EQ(parsed<float>(text(f)), f) << text(f);
        }
    }
    // Powers of two, where the gap below a value is half the gap above it.
    for (int e = -1074; e <= 1023; ++e) {
        // ldexp is exact here: -1074 gives the smallest subnormal, 5e-324, and 1023 the largest
        // power of two a double can hold.
        const double d = std::ldexp(1.0, e);
        ASSERT_EQ(parsed<double>(text(d)), d) << e;
    }
    for (int e = -149; e <= 127; ++e) {
        // The same sweep for float, from the smallest subnormal at 2^-149 to 2^127.
        const float f = std::ldexp(1.0f, e);
        ASSERT_EQ(parsed<float>(text(f)), f) << e;
    }
}

TEST(NumberChars, MatchesTheLibrarysOwnFormWhereItHasOne) {
#if !CONVOY_LIBRARY_FLOAT_CHARS
    GTEST_SKIP() << "this standard library has no floating-point to_chars to compare with";
#else
    {
        // Compares the characters written, not the error codes. It is generic so that double and
        // float each reach their own overload; a float widened to double would give different
        // digits.
        auto same = [](auto v) {
            char mine[64], lib[64];
            auto a = fb::toChars(mine, mine + sizeof mine, v);
            auto b = std::to_chars(lib, lib + sizeof lib, v);
            return std::string(mine, a.ptr) == std::string(lib, b.ptr);
        };
        uint64_t s = 12345;
        for (int i = 0; i < 20000; ++i) {
            const uint64_t bits = next(s);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            const uint32_t fbits = static_cast<uint32_t>(bits);
            float f;
            std::memcpy(&f, &fbits, sizeof f);
            // Infinities and NaNs are not filtered out in this loop, unlike in the round-trip
            // test, so the fallback has to spell those as the library does too.
            ASSERT_TRUE(same(d)) << text(d);
            ASSERT_TRUE(same(f)) << text(f);
            // Short decimals and whole numbers, the game's usual values.
            const double shortOne = static_cast<double>(static_cast<int64_t>(bits % 2000001) - 1000000) / 1000.0;
            // bits % 2000001 is 0 to 2000000, so shortOne runs from -1000 to 1000 in steps of
            // 0.001. The cast to a signed type comes before the subtraction; in unsigned
            // arithmetic the negative half would wrap.
            ASSERT_TRUE(same(shortOne)) << text(shortOne);
            ASSERT_TRUE(same(static_cast<float>(shortOne))) << text(static_cast<float>(shortOne));
            // Shifting by 0 to 63 gives whole numbers of widely varying length: a shift of 60
            // leaves at most 15. Those too long for a double's 53 bits are rounded by the cast,
            // which exercises the exact printing of large whole numbers.
            ASSERT_TRUE(same(static_cast<double>(bits >> (bits % 64)))) << (bits >> (bits % 64));
        }
        for (int e = -1074; e <= 1023; ++e) ASSERT_TRUE(same(std::ldexp(1.0, e))) << e;
        for (int e = -149; e <= 127; ++e) ASSERT_TRUE(same(std::ldexp(1.0f, e))) << e;
    }
#endif
}

// 0.125 needs five characters and only three fit. As with std::to_chars, the returned pointer is
// then the end of the buffer, and what the buffer holds is not checked.
TEST(NumberChars, TooSmallABufferIsRefused) {
    char buf[3];
    auto r = fb::toChars(buf, buf + sizeof buf, 0.125);
    EXPECT_EQ(r.ec, std::errc::value_too_large);
    EXPECT_EQ(r.ptr, buf + sizeof buf);
}

TEST(NumberChars, ParsingTakesWhatFromCharsTakes) {
    const struct {
        const char* in;
        std::errc ec;
        size_t used;
        double v;
    } cases[] = {
        {"20", std::errc(), 2, 20},
        {"0.1", std::errc(), 3, 0.1},
        {"-3.5", std::errc(), 4, -3.5},
        {".5", std::errc(), 2, 0.5},
        {"5.", std::errc(), 2, 5},
        {"1e3", std::errc(), 3, 1000},
        {"1E-2", std::errc(), 4, 0.01},
        {"2e+2", std::errc(), 4, 200},
        {"1e", std::errc(), 1, 1},
        {"1e+", std::errc(), 1, 1},
        {"7x", std::errc(), 1, 7},
        {"0x10", std::errc(), 1, 0},
        {"12 ", std::errc(), 2, 12},
        {"1e400", std::errc::result_out_of_range, 5, 0},
        {"1e-400", std::errc::result_out_of_range, 6, 0},
        {"4.9e-324", std::errc(), 8, 5e-324},
        {"+1", std::errc::invalid_argument, 0, 0},
        {" 1", std::errc::invalid_argument, 0, 0},
        {"", std::errc::invalid_argument, 0, 0},
        {"-", std::errc::invalid_argument, 0, 0},
        {".", std::errc::invalid_argument, 0, 0},
        {"e5", std::errc::invalid_argument, 0, 0},
        {"--1", std::errc::invalid_argument, 0, 0},
    };
    for (const auto& c : cases) {
        double v = -99;
        const size_t n = std::strlen(c.in);
        auto r = fb::fromChars(c.in, c.in + n, v);
        EXPECT_EQ(r.ec, c.ec) << c.in;
        if (c.ec != std::errc::invalid_argument) {
            EXPECT_EQ(static_cast<size_t>(r.ptr - c.in), c.used) << c.in;
        }
        if (c.ec == std::errc()) EXPECT_EQ(v, c.v) << c.in;
        else EXPECT_EQ(v, -99) << c.in << ": a refused text leaves the value alone";
    }
    // A number ends where the range ends, not at a terminator.
    const char digits[] = "12345";
    double v = 0;
    auto r = fb::fromChars(digits, digits + 2, v);
    EXPECT_EQ(r.ptr, digits + 2);
    EXPECT_EQ(v, 12);
}

TEST(NumberChars, InfinityAndNanParseAsTheLibrarysDo) {
    double v = 0;
    // Letter case is ignored, and the long spelling must be consumed whole, not just its first
    // three letters.
    for (const char* s : {"inf", "INF", "infinity", "Infinity"}) {
        auto r = fb::fromChars(s, s + std::strlen(s), v);
        EXPECT_EQ(r.ec, std::errc()) << s;
        EXPECT_EQ(r.ptr, s + std::strlen(s)) << s;
        EXPECT_TRUE(std::isinf(v) && v > 0) << s;
    }
    const char* minus = "-inf";
    fb::fromChars(minus, minus + 4, v);
    EXPECT_TRUE(std::isinf(v) && v < 0);
    const char* nan = "nan(x1)";
    auto r = fb::fromChars(nan, nan + 7, v);
    EXPECT_EQ(r.ptr, nan + 7);
    EXPECT_TRUE(std::isnan(v));
    const char* partial = "infinit";
    // An incomplete "infinity" falls back to the "inf" it starts with, leaving the other four
    // letters unread.
    r = fb::fromChars(partial, partial + 7, v);
    EXPECT_EQ(r.ptr, partial + 3);
}

TEST(NumberChars, FloatsParseToTheNearestFloatNotThroughADouble) {
    // Halfway between two floats in double but not exactly: strtof, not (float)strtod.
    float f = 0;
    // The text lies just above 1 + 2^-24, the midpoint between 1 and the next float. Rounded to
    // double it becomes that midpoint exactly, and the tie would then go to even, giving 1.
    // Rounded once, straight to float, it gives 1 + 2^-23.
    const char* s = "1.00000005960464477539062500001";
    fb::fromChars(s, s + std::strlen(s), f);
    EXPECT_EQ(f, std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(parsed<float>("0.1"), 0.1f);
    EXPECT_EQ(parsed<float>("3.4028235e38"), std::numeric_limits<float>::max());
    float g = 5;
    const char* big = "1e39";
    // 1e39 fits a double but not a float, so the limit applied must be the float's own. As before,
    // a refused parse leaves the variable alone.
    EXPECT_EQ(fb::fromChars(big, big + 4, g).ec, std::errc::result_out_of_range);
    EXPECT_EQ(g, 5);
}
