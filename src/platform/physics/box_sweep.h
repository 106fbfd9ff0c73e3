#pragma once
// Sort and sweep along x over the boxes of the colliders that can make trigger pairs. The boxes
// keep their order from one step to the next, and a scene moves a little per step, so sorting
// again is mostly a pass of insertion sort.
#include <cstdint>
#include <vector>

namespace convoy {

struct SweepBox {
    float minX, maxX, minY, maxY, minZ, maxZ;
    int32_t collider;  // the physics world's collider record
    int32_t body;      // its body record, or -1 for a static collider
    bool trigger;
};

class BoxSweep {
public:
    std::vector<SweepBox>& boxes() noexcept { return boxes_; }
    const std::vector<SweepBox>& boxes() const noexcept { return boxes_; }

    void sort() noexcept {
        for (size_t i = 1; i < boxes_.size(); ++i) {
            if (!(boxes_[i].minX < boxes_[i - 1].minX)) continue;
            const SweepBox moving = boxes_[i];
            size_t j = i;
            while (j > 0 && moving.minX < boxes_[j - 1].minX) {
                boxes_[j] = boxes_[j - 1];
                --j;
            }
            boxes_[j] = moving;
        }
    }

    // Calls f(first, second) for every two boxes that overlap and could make a trigger pair: at
    // least one a trigger, not both static, not both of one body. Boxes must be sorted.
    template <class F>
    void forEachTriggerCandidate(F&& f) const {
        const size_t n = boxes_.size();
        const SweepBox* box = boxes_.data();
        for (size_t i = 0; i < n; ++i) {
            const SweepBox& a = box[i];
            for (size_t j = i + 1; j < n && box[j].minX <= a.maxX; ++j) {
                const SweepBox& b = box[j];
                // One branch for all the tests: most boxes met along x fail one of them.
                const bool candidate = (a.trigger | b.trigger) & (a.body != b.body) & (a.minY <= b.maxY) &
                                       (b.minY <= a.maxY) & (a.minZ <= b.maxZ) & (b.minZ <= a.maxZ);
                if (candidate) f(a, b);  // a's own colliders, or two static ones, never pair
            }
        }
    }

private:
    std::vector<SweepBox> boxes_;
};

}  // namespace convoy
