#pragma once
// The run's one seeded random source, so the same seed replays the same run.
#include <cstdint>

namespace convoy {

class Random {
public:
    explicit Random(uint64_t seed = 1) { reseed(seed); }
    void reseed(uint64_t seed);
    uint64_t nextBits();
    // minInclusive..maxExclusive; returns minInclusive when the range is empty.
    int32_t range(int32_t minInclusive, int32_t maxExclusive);
    // minInclusive..maxInclusive, both ends reachable; the bounds may come in either order.
    float range(float minInclusive, float maxInclusive);
    float value() { return range(0.0f, 1.0f); }

private:
    uint64_t state_[4];
};

}  // namespace convoy
