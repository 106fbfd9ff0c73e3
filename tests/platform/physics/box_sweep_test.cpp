#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "platform/physics/box_sweep.h"

using namespace convoy;

namespace {

bool overlap(const SweepBox& a, const SweepBox& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY && a.minZ <= b.maxZ &&
           b.minZ <= a.maxZ;
}

struct Vec3Like {
    float x, y, z;
};

std::set<std::pair<int, int>> bruteForce(const std::vector<SweepBox>& boxes) {
    std::set<std::pair<int, int>> out;
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const SweepBox& a = boxes[i];
            const SweepBox& b = boxes[j];
            if ((a.trigger || b.trigger) && a.body != b.body && overlap(a, b))
                out.insert(std::minmax(a.collider, b.collider));
        }
    return out;
}

std::set<std::pair<int, int>> swept(const BoxSweep& sweep, int& calls) {
    std::set<std::pair<int, int>> out;
    calls = 0;
    sweep.forEachTriggerCandidate([&](const SweepBox& a, const SweepBox& b) {
        ++calls;
        out.insert(std::minmax(a.collider, b.collider));
    });
    return out;
}

// A crowd on a map with a floor and long walls, stepped about: every pair the sweep finds is a
// real candidate, none is missed, and none comes twice (pairs spanning several bands included).
TEST(BoxSweep, FindsEveryCandidatePairOnceAsTheBoxesMove) {
    uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    BoxSweep sweep;
    auto add = [&](Vec3Like lo, Vec3Like hi, int body, bool trigger) {
        const int id = int(sweep.boxes().size());
        sweep.boxes().push_back({lo.x, hi.x, lo.y, hi.y, lo.z, hi.z, id, body, trigger});
    };
    add({-40, -1, -40}, {40, 0, 40}, -1, false);      // the floor
    add({-35, 0, 34.8f}, {35, 1, 35.2f}, -1, false);  // a long wall along x
    add({34.8f, 0, -35}, {35.2f, 1, 35}, -1, false);  // and one along z
    add({-3, 0, -3}, {3, 2, 3}, -1, true);            // a static zone
    for (int i = 0; i < 300; ++i) {
        const float x = (next() * 2 - 1) * 30, z = (next() * 2 - 1) * 30, size = 0.3f + next() * 2.5f;
        const int body = i % 7 == 0 ? -1 : i / 2;     // pairs of boxes share a body
        const float y = i % 11 == 0 ? -0.2f : 0.05f;  // a few sink into the floor
        add({x, y, z}, {x + size, y + size, z + size * 0.7f}, body, next() < 0.6f);
    }
    for (int round = 0; round < 20; ++round) {
        for (SweepBox& b : sweep.boxes()) {
            if (b.body < 0) continue;
            const float dx = (next() - 0.5f) * 3, dz = (next() - 0.5f) * 3;
            b.minX += dx;
            b.maxX += dx;
            b.minZ += dz;
            b.maxZ += dz;
        }
        sweep.sort();
        int calls = 0;
        const auto found = swept(sweep, calls);
        const auto expected = bruteForce(sweep.boxes());
        ASSERT_EQ(found, expected) << "round " << round;
        ASSERT_EQ(calls, int(found.size())) << "a pair met twice in round " << round;
        ASSERT_GT(found.size(), 50u);
    }
}

// A ray's stretch of x and z over the same moving crowd: every trigger box meeting both comes
// once, and nothing comes that is no trigger or misses the stretch of x (the walls and the floor
// reach over every band). Stretches beyond the boxes' z range, and a stretch of no depth, too.
TEST(BoxSweep, RayStretchesFindEveryTriggerBoxInTheirBandsOnce) {
    uint32_t seed = 11;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    BoxSweep sweep;
    auto add = [&](Vec3Like lo, Vec3Like hi, int body, bool trigger) {
        const int id = int(sweep.boxes().size());
        sweep.boxes().push_back({lo.x, hi.x, lo.y, hi.y, lo.z, hi.z, id, body, trigger});
    };
    add({-40, -1, -40}, {40, 0, 40}, -1, false);
    add({-35, 0, 34.8f}, {35, 1, 35.2f}, -1, false);
    add({-6, 0, -20}, {6, 2, 20}, -1, true);  // a trigger spanning many bands, wide along x
    for (int i = 0; i < 300; ++i) {
        const float x = (next() * 2 - 1) * 30, z = (next() * 2 - 1) * 30, size = 0.3f + next() * 2.5f;
        add({x, 0, z}, {x + size, size, z + size * 0.7f}, i / 2, next() < 0.6f);
    }
    int queries = 0, found = 0;
    for (int round = 0; round < 10; ++round) {
        for (SweepBox& b : sweep.boxes()) {
            if (b.body < 0) continue;
            const float dx = (next() - 0.5f) * 3, dz = (next() - 0.5f) * 3;
            b.minX += dx;
            b.maxX += dx;
            b.minZ += dz;
            b.maxZ += dz;
        }
        sweep.sort();
        for (int q = 0; q < 40; ++q) {
            const float x = (next() * 2 - 1) * 45, z = (next() * 2 - 1) * 45;
            const float w = next() * 18, d = q % 10 == 0 ? 0.0f : next() * 18;
            std::multiset<int> got;
            sweep.forEachTriggerAlongXZ(x, x + w, z, z + d, [&](const SweepBox& b) { got.insert(b.collider); });
            for (const SweepBox& b : sweep.boxes()) {
                const bool meetsX = b.minX <= x + w && x <= b.maxX;
                const bool meetsZ = b.minZ <= z + d && z <= b.maxZ;
                if (b.trigger && meetsX && meetsZ) {
                    ASSERT_EQ(got.count(b.collider), 1u) << "round " << round << " query " << q;
                    ++found;
                } else if (!b.trigger || !meetsX) {
                    ASSERT_EQ(got.count(b.collider), 0u) << "round " << round << " query " << q;
                }
            }
            ++queries;
        }
    }
    EXPECT_EQ(queries, 400);
    EXPECT_GT(found, 400);  // the big trigger and the crowd are met, not only empty stretches
}

TEST(BoxSweep, EmptyAndDegenerateBoxesMakeNoPairs) {
    BoxSweep sweep;
    sweep.sort();
    int calls = 0;
    EXPECT_TRUE(swept(sweep, calls).empty());
    // Boxes of colliders moved to no place sit between two that touch: they pair with nothing
    // and hide nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    sweep.boxes().push_back({0, 1, 0, 1, 0, 1, 1, 2, true});
    sweep.boxes().push_back({nan, nan, nan, nan, nan, nan, 0, 1, true});
    sweep.boxes().push_back({0.2f, inf, 0, 1, 0, 1, 3, 4, true});
    sweep.boxes().push_back({0.5f, 2, 0.5f, 2, 0.5f, 2, 2, 3, false});
    sweep.sort();
    const auto found = swept(sweep, calls);
    EXPECT_EQ(found, (std::set<std::pair<int, int>>{{1, 2}}));
}

}  // namespace
