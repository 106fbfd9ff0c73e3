#pragma once
// Sort and sweep over the boxes of the colliders that can make trigger pairs, in bands along z:
// a box meets along x only the boxes of its own bands, so long walls and the far side of a
// crowd are not visited, and two static boxes never meet, so a heap of them is not either. The boxes stay in x order from one step to the next, and a scene moves
// a little per step, so sorting again is mostly one pass of insertion sort over them in turn.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace convoy {

struct SweepBox {
    float minX, maxX, minY, maxY, minZ, maxZ;
    int32_t collider;  // the physics world's collider record
    int32_t body;      // its body record, or -1 for a static collider
    bool trigger;
    uint32_t slot = 0, serial = 0;  // the collider's, carried for the pairs it makes
};

class BoxSweep {
public:
    // In x order as of the last sort; bounds may be changed in place between sorts. After
    // changing the set of boxes (not only their bounds), call forgetOrder().
    std::vector<SweepBox>& boxes() noexcept { return boxes_; }
    const std::vector<SweepBox>& boxes() const noexcept { return boxes_; }
    void forgetOrder() noexcept {
        ordered_ = false;
        bands_ = 0;
    }

    // Into x order again, and into bands.
    void sort();

    // Calls f(first, second) once for every two boxes that overlap and could make a trigger
    // pair: at least one a trigger, not both static, not both of one body. Two static boxes are
    // never met: each band walks its moving boxes against all of its boxes, and its static ones
    // against the moving ones only, so a heap of static colliders costs what it would apart.
    // Returns how many pairs of boxes it met along x (the work done).
    template <class F>
    size_t forEachTriggerCandidate(F&& f) const {
        const SweepBox* box = boxes_.data();
        size_t met = 0;
        for (int band = 0; band < bands_; ++band) {
            const uint32_t* moving = entries_.data() + bandStart_[size_t(band)];
            const uint32_t* statics = entries_.data() + bandStatic_[size_t(band)];
            const uint32_t* end = entries_.data() + bandStart_[size_t(band) + 1];
            if (moving == statics) continue;
            // A box that is no trigger pairs only with triggers: one below or above all of this
            // band's (the floor) is passed over.
            const float lowest = triggerLowY_[size_t(band)], highest = triggerHighY_[size_t(band)];
            auto passedOver = [&](const SweepBox& a) { return !a.trigger && (a.maxY < lowest || a.minY > highest); };
            auto meet = [&](const SweepBox& a, const SweepBox& b) {
                ++met;
                // One branch for all the tests: most boxes met along x fail one of them.
                const bool candidate = (a.trigger | b.trigger) & (a.body != b.body) & (a.minY <= b.maxY) &
                                       (b.minY <= a.maxY) & (a.minZ <= b.maxZ) & (b.minZ <= a.maxZ);
                // A pair in several bands is met in the one where their overlap begins.
                if (candidate && bandOf(a.minZ > b.minZ ? a.minZ : b.minZ) == band) f(a, b);
            };
            // Each moving box meets the moving and the static boxes that begin within it along x,
            // at or after its own beginning...
            const uint32_t* firstStatic = statics;
            for (const uint32_t* i = moving; i != statics; ++i) {
                const SweepBox& a = box[*i];
                while (firstStatic != end && box[*firstStatic].minX < a.minX) ++firstStatic;
                if (passedOver(a)) continue;
                for (const uint32_t* j = i + 1; j != statics && box[*j].minX <= a.maxX; ++j) meet(a, box[*j]);
                for (const uint32_t* j = firstStatic; j != end && box[*j].minX <= a.maxX; ++j) meet(a, box[*j]);
            }
            // ...and each static box the moving ones that begin within it, after its beginning.
            const uint32_t* firstMoving = moving;
            for (const uint32_t* i = statics; i != end; ++i) {
                const SweepBox& a = box[*i];
                while (firstMoving != statics && box[*firstMoving].minX <= a.minX) ++firstMoving;
                if (firstMoving == statics) break;
                if (passedOver(a)) continue;
                for (const uint32_t* j = firstMoving; j != statics && box[*j].minX <= a.maxX; ++j) meet(a, box[*j]);
            }
        }
        return met;
    }

    // Calls f(box) for every trigger box whose x range meets [lo, hi] (rays look for triggers
    // this way), in x order, as of the last sort.
    template <class F>
    void forEachTriggerAlongX(float lo, float hi, F&& f) const {
        const float from = lo - widestTrigger_;
        auto first = std::lower_bound(boxes_.begin(), boxes_.end(), from,
                                      [](const SweepBox& b, float x) { return b.minX < x; });
        for (auto it = first; it != boxes_.end() && it->minX <= hi; ++it)
            if (it->trigger && it->maxX >= lo) f(*it);
    }

    // The same for the trigger boxes that may also meet [zLo, zHi] along z: only the bands of
    // that stretch are walked, each box once, in the first of them it reaches into (a band's
    // moving boxes, then its static ones, each in x order). On a big map the stretch of x alone
    // holds every box across the whole map's depth.
    template <class F>
    void forEachTriggerAlongXZ(float lo, float hi, float zLo, float zHi, F&& f) const {
        if (bands_ == 0 || !(zLo <= zHi)) return forEachTriggerAlongX(lo, hi, f);
        const SweepBox* box = boxes_.data();
        const int firstBand = bandOf(zLo), lastBand = bandOf(zHi);
        for (int band = firstBand; band <= lastBand; ++band) {
            const float from = lo - triggerWidest_[size_t(band)];
            auto walk = [&](const uint32_t* begin, const uint32_t* end) {
                const uint32_t* it = std::lower_bound(begin, end, from,
                                                      [box](uint32_t i, float x) { return box[i].minX < x; });
                for (; it != end && box[*it].minX <= hi; ++it) {
                    const SweepBox& b = box[*it];
                    if (!b.trigger || b.maxX < lo) continue;
                    if (std::max(int(bandRange_[2 * size_t(*it)]), firstBand) == band) f(b);
                }
            };
            walk(entries_.data() + bandStart_[size_t(band)], entries_.data() + bandStatic_[size_t(band)]);
            walk(entries_.data() + bandStatic_[size_t(band)], entries_.data() + bandStart_[size_t(band) + 1]);
        }
    }

private:
    std::vector<SweepBox> boxes_;
    bool ordered_ = false;  // the boxes are the ones of the last sort
    size_t orderedCount_ = 0;
    // Indices into boxes_ band by band; a band holds its moving boxes in x order, then its
    // static ones in x order.
    std::vector<uint32_t> entries_;
    std::vector<uint32_t> bandStart_;                // where each band begins in entries_, and the end
    std::vector<uint32_t> bandStatic_;               // where each band's static boxes begin
    std::vector<uint32_t> fillAt_;                   // per band and half: the next entry to fill, while sorting
    std::vector<uint16_t> bandRange_;                // per box: its first band and its last
    std::vector<float> triggerLowY_, triggerHighY_;  // per band: where its triggers reach along y
    std::vector<float> triggerWidest_;               // per band: its widest trigger along x
    float bandMinZ_ = 0, perBand_ = 1;               // bands per unit of z
    int bands_ = 0;
    float widestTrigger_ = 0;  // along x
    struct Range {
        float lo = 0, hi = 0;
    } next_;
    // The steps of sort(), in order.
    void sortAlongX();
    void bandsOver();
    void layBands(float lo, float hi);
    Range countPerBand();  // each box's bands and each band's count; returns the boxes' z range
    void fillBands();      // the entries of each band, and where its triggers reach

    int bandOf(float z) const noexcept {
        const float f = (z - bandMinZ_) * perBand_;
        if (!(f >= 0)) return 0;
        return f < float(bands_) ? int(f) : bands_ - 1;
    }
};

}  // namespace convoy
