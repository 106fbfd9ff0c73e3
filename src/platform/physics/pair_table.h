#pragma once
// The pairs with a trigger in them, kept from one step to the next by their key: a pair whose two
// colliders kept their places relative to each other since it was measured (riders on one
// trailer, every step) keeps its answer without being measured again. Every step looks up each
// pair the sweep meets, scattered over the table: what the look-up and the kept answer read is
// one cache line a pair, and the contact point, read only when a pair ends, is kept apart.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/math/quat.h"
#include "platform/math/vec3.h"

namespace convoy {

struct alignas(64) TriggerPair {
    uint64_t key = 0;        // (lower slot << 32) | higher slot
    int32_t a = -1, b = -1;  // collider records, a has the lower slot
    uint32_t serialA = 0, serialB = 0;
    uint32_t seen = 0;  // the last pass that found the pair's boxes overlapping
    bool touching = false;
    // b's pose in a's frame as last measured.
    Vec3 relPos{};
    Quat relRot{};
};
static_assert(sizeof(TriggerPair) == 64);

// Where a touching pair touched as last measured, in a's frame (the normal from b towards a).
struct TriggerPoint {
    Vec3 localPoint{}, localNormal{};
};

class PairTable {
public:
    TriggerPair* find(uint64_t key) noexcept {
        if (index_.empty()) return nullptr;
        for (size_t i = home(key);; i = (i + 1) & mask_) {
            const int32_t at = index_[i];
            if (at < 0) return nullptr;
            if (pairs_[size_t(at)].key == key) return &pairs_[size_t(at)];
        }
    }

    // Prefetches the memory find(key) will read first: its slot, or once that is in, its pair.
    void prefetchSlot(uint64_t key) const noexcept {
        if (!index_.empty()) __builtin_prefetch(&index_[home(key)]);
    }
    void prefetchPair(uint64_t key) const noexcept {
        if (index_.empty()) return;
        const int32_t at = index_[home(key)];
        if (at >= 0) __builtin_prefetch(&pairs_[size_t(at)]);
    }

    // The key must not be in the table.
    TriggerPair& insert(uint64_t key) {
        if ((pairs_.size() + 1) * 2 > index_.size()) grow();
        size_t i = home(key);
        while (index_[i] >= 0) i = (i + 1) & mask_;
        index_[i] = int32_t(pairs_.size());
        pairs_.push_back({});
        points_.push_back({});
        pairs_.back().key = key;
        return pairs_.back();
    }

    // The contact point of a pair in pairs().
    TriggerPoint& pointOf(const TriggerPair& p) noexcept { return points_[size_t(&p - pairs_.data())]; }
    const TriggerPoint& pointOf(const TriggerPair& p) const noexcept { return points_[size_t(&p - pairs_.data())]; }

    // Removes the pair at this position in pairs(); the last pair takes its place.
    void eraseAt(size_t at) noexcept {
        // Linear probing: the slots after the freed one move back if their home allows.
        size_t hole = slotOf(pairs_[at].key);
        for (size_t i = (hole + 1) & mask_; index_[i] >= 0; i = (i + 1) & mask_) {
            const size_t h = home(pairs_[size_t(index_[i])].key);
            const bool reachable = hole <= i ? (h <= hole || h > i) : (h <= hole && h > i);
            if (reachable) {
                index_[hole] = index_[i];
                hole = i;
            }
        }
        index_[hole] = -1;
        const size_t last = pairs_.size() - 1;
        if (at != last) {
            index_[slotOf(pairs_[last].key)] = int32_t(at);
            pairs_[at] = pairs_[last];
            points_[at] = points_[last];
        }
        pairs_.pop_back();
        points_.pop_back();
    }

    std::vector<TriggerPair>& pairs() noexcept { return pairs_; }
    const std::vector<TriggerPair>& pairs() const noexcept { return pairs_; }
    void clear() noexcept {
        pairs_.clear();
        points_.clear();
        std::fill(index_.begin(), index_.end(), -1);
    }

private:
    std::vector<TriggerPair> pairs_;
    std::vector<TriggerPoint> points_;  // by pair, as pairs_
    std::vector<int32_t> index_;        // into pairs_, -1 where free; a power of two long
    size_t mask_ = 0;
    int shift_ = 64;

    size_t home(uint64_t key) const noexcept { return size_t((key * 0x9E3779B97F4A7C15ull) >> shift_); }
    size_t slotOf(uint64_t key) const noexcept {
        size_t i = home(key);
        while (pairs_[size_t(index_[i])].key != key) i = (i + 1) & mask_;
        return i;
    }
    void grow() {
        const size_t size = index_.empty() ? 1024 : index_.size() * 2;
        index_.assign(size, -1);
        mask_ = size - 1;
        shift_ = 64;
        for (size_t s = size; s > 1; s >>= 1) --shift_;
        for (size_t k = 0; k < pairs_.size(); ++k) {
            size_t i = home(pairs_[k].key);
            while (index_[i] >= 0) i = (i + 1) & mask_;
            index_[i] = int32_t(k);
        }
    }
};

}  // namespace convoy
