/*
 * Expands one 64-bit seed into four words of state and draws every integer and float from that
 * single stream. Each draw advances the state, so adding, removing or reordering calls changes all
 * later results for the same seed.
 */
#include "platform/core/random.h"

#include <cmath>

namespace convoy {

namespace {
uint64_t splitmix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::reseed(uint64_t seed) {
    // splitmix advances seed on each pass, so the four words differ and cannot all be zero, a
    // state nextBits would never leave.
    for (auto& s : state_) s = splitmix(seed);
}

// xoshiro256**: fast, well distributed, and identical on every platform (unlike the
// standard library's distributions).
uint64_t Random::nextBits() {
    const uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
}

int32_t Random::range(int32_t minInclusive, int32_t maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Widening before subtracting avoids overflow: INT32_MIN to INT32_MAX gives 4294967295.
    const uint64_t span = uint64_t(int64_t(maxExclusive) - int64_t(minInclusive));
    // Rejection keeps every value equally likely.
    const uint64_t limit = UINT64_MAX - (UINT64_MAX % span);
    uint64_t r;
    // For a span of 10 the top six raw values are redrawn, so one call may use several draws.
    do {
        r = nextBits();
    } while (r >= limit);
    return static_cast<int32_t>(int64_t(minInclusive) + int64_t(r % span));
}

float Random::range(float minInclusive, float maxInclusive) {
    // 24 random bits over [0, 2^24 - 1] so both ends can come up.
    const float u = static_cast<float>(nextBits() >> 40) / 16777215.0f;
    const float v = minInclusive + (maxInclusive - minInclusive) * u;
    const float lo = std::fmin(minInclusive, maxInclusive), hi = std::fmax(minInclusive, maxInclusive);
    // Rounding can carry v just past a bound.
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace convoy
