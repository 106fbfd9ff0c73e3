// The trigger sweep's sort and its bands (box_sweep.h). Needs nothing beyond the standard
// library. How: the boxes are kept in x order by insertion sort from the last order (a full sort
// when the set changed), then laid over bands of z a few units wide, each band listing the
// moving boxes that reach into it in x order, then the static ones. Data: the boxes and the per-band index arrays, reused
// from step to step.
#include "platform/physics/box_sweep.h"

#include <algorithm>
#include <cmath>

namespace convoy {

namespace {
// About the size of a few people: bands much narrower would put most boxes in two of them.
constexpr float kBandWidth = 4.0f;
constexpr int kMostBands = 64;
}  // namespace

// A box that is not a box (a collider moved to no place) is made empty and put beyond all
// others: in the middle it would end the walks along x that pass it.
static void emptyIfNotFinite(SweepBox& b) {
    if (!std::isfinite(b.minX + b.maxX + b.minY + b.maxY + b.minZ + b.maxZ)) {
        b.minX = b.minY = b.minZ = INFINITY;
        b.maxX = b.maxY = b.maxZ = -INFINITY;
    }
}

void BoxSweep::sort() {
    const bool reordered = sortAlongX();
    // The bands are laid over the z range the boxes had at the last sort (a box beyond it
    // falls in the end band), so that measuring and counting are one pass.
    const float minZ = bandMinZ_, perBand = perBand_;
    const int bands = bands_;
    if (bands_ == 0) bandsOver();
    else layBands(next_.lo, next_.hi);
    const bool sameBands = bands_ == bands && bandMinZ_ == minZ && perBand_ == perBand;
    bool rangesChanged = false;
    const Range reach = countPerBand(rangesChanged);
    // In the same x order, every box in the same bands as before: the entries are as they were.
    if (reordered || !sameBands || rangesChanged || !entriesCurrent_) {
        countEntries();
        fillBands();
        entriesCurrent_ = true;
    }
    measureTriggerReach();
    next_ = reach;
}

bool BoxSweep::sortAlongX() {
    auto byMinX = [](const SweepBox& a, const SweepBox& b) { return a.minX < b.minX; };
    if (!ordered_ || orderedCount_ != boxes_.size()) {
        // Boxes in any order: sorted at once, not by insertion.
        for (SweepBox& b : boxes_) emptyIfNotFinite(b);
        std::stable_sort(boxes_.begin(), boxes_.end(), byMinX);
        ordered_ = true;
        orderedCount_ = boxes_.size();
        return true;
    }
    bool moved = false;
    for (size_t i = 0; i < boxes_.size(); ++i) {
        emptyIfNotFinite(boxes_[i]);
        if (i == 0 || !(boxes_[i].minX < boxes_[i - 1].minX)) continue;
        moved = true;
        const SweepBox moving = boxes_[i];
        size_t j = i;
        while (j > 0 && moving.minX < boxes_[j - 1].minX) {
            boxes_[j] = boxes_[j - 1];
            --j;
        }
        boxes_[j] = moving;
    }
    return moved;
}

BoxSweep::Range BoxSweep::countPerBand(bool& changed) {
    changed = bandRange_.size() != 2 * boxes_.size();
    bandRange_.resize(2 * boxes_.size());
    float lo = INFINITY, hi = -INFINITY;
    widestTrigger_ = 0;
    for (size_t i = 0; i < boxes_.size(); ++i) {
        const SweepBox& b = boxes_[i];
        lo = std::min(lo, b.minZ);
        hi = std::max(hi, b.maxZ);
        if (b.trigger && b.maxX >= b.minX) widestTrigger_ = std::max(widestTrigger_, b.maxX - b.minX);
        const uint16_t first = uint16_t(bandOf(b.minZ)), last = uint16_t(bandOf(b.maxZ));
        changed |= (bandRange_[2 * i] != first) | (bandRange_[2 * i + 1] != last);
        bandRange_[2 * i] = first;
        bandRange_[2 * i + 1] = last;
    }
    return {lo, hi};
}

void BoxSweep::countEntries() {
    // Counted per band and half (moving, static), then filled in x order: each half comes out
    // sorted along x.
    fillAt_.assign(2 * size_t(bands_), 0);
    for (size_t i = 0; i < boxes_.size(); ++i)
        for (int k = bandRange_[2 * i]; k <= bandRange_[2 * i + 1]; ++k) ++fillAt_[2 * size_t(k) + (boxes_[i].body < 0)];
}

void BoxSweep::fillBands() {
    bandStart_.resize(size_t(bands_) + 1);
    bandStatic_.resize(size_t(bands_));
    uint32_t at = 0;
    for (size_t k = 0; k < size_t(bands_); ++k) {
        const uint32_t moving = fillAt_[2 * k], statics = fillAt_[2 * k + 1];
        bandStart_[k] = at;
        bandStatic_[k] = at + moving;
        fillAt_[2 * k] = at;
        fillAt_[2 * k + 1] = at + moving;
        at += moving + statics;
    }
    bandStart_[size_t(bands_)] = at;
    entries_.resize(at);
    for (uint32_t i = 0; i < boxes_.size(); ++i) {
        const SweepBox& b = boxes_[i];
        for (int k = bandRange_[2 * i]; k <= bandRange_[2 * i + 1]; ++k) entries_[fillAt_[2 * size_t(k) + (b.body < 0)]++] = i;
    }
}

void BoxSweep::measureTriggerReach() {
    triggerLowY_.assign(size_t(bands_), INFINITY);
    triggerHighY_.assign(size_t(bands_), -INFINITY);
    triggerWidest_.assign(size_t(bands_), 0.0f);
    for (uint32_t i = 0; i < boxes_.size(); ++i) {
        const SweepBox& b = boxes_[i];
        if (!b.trigger) continue;
        for (int k = bandRange_[2 * i]; k <= bandRange_[2 * i + 1]; ++k) {
            triggerLowY_[size_t(k)] = std::min(triggerLowY_[size_t(k)], b.minY);
            triggerHighY_[size_t(k)] = std::max(triggerHighY_[size_t(k)], b.maxY);
            if (b.maxX >= b.minX) triggerWidest_[size_t(k)] = std::max(triggerWidest_[size_t(k)], b.maxX - b.minX);
        }
    }
}

void BoxSweep::bandsOver() {
    float lo = INFINITY, hi = -INFINITY;
    for (const SweepBox& b : boxes_) {
        lo = std::min(lo, b.minZ);
        hi = std::max(hi, b.maxZ);
    }
    layBands(lo, hi);
}

void BoxSweep::layBands(float lo, float hi) {
    if (!(lo <= hi)) lo = hi = 0;
    bandMinZ_ = lo;
    const float width = std::max(kBandWidth, (hi - lo) / float(kMostBands));
    perBand_ = 1.0f / width;
    bands_ = std::clamp(int((hi - lo) / width) + 1, 1, kMostBands);
}

}  // namespace convoy
