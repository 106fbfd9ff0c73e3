// The trigger sweep's sort and its bands (box_sweep.h). Needs nothing beyond the standard
// library. How: the boxes are kept in x order by insertion sort from the last order (a full sort
// when the set changed), then laid over bands of z a few units wide, each band listing the
// moving boxes that reach into it in x order, then the static ones; while the x order holds, the
// lists are kept and only the boxes that changed bands are moved in them. Data: the boxes and the per-band index arrays, reused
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
    bool refill = false;
    const Range reach = countPerBand(refill);
    // In the same x order the entries stay; of the few boxes that changed bands, each is taken
    // out of the bands it left and put into the ones it entered.
    if (reordered || !sameBands || !entriesCurrent_ || refill) {
        countEntries();
        fillBands();
        entriesCurrent_ = true;
    } else {
        for (const BandMove& move : bandMoves_) moveBands(move);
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

BoxSweep::Range BoxSweep::countPerBand(bool& refill) {
    refill = bandRange_.size() != 2 * boxes_.size();
    bandRange_.resize(2 * boxes_.size());
    bandMoves_.clear();
    float lo = INFINITY, hi = -INFINITY;
    widestTrigger_ = 0;
    for (size_t i = 0; i < boxes_.size(); ++i) {
        const SweepBox& b = boxes_[i];
        lo = std::min(lo, b.minZ);
        hi = std::max(hi, b.maxZ);
        if (b.trigger && b.maxX >= b.minX) widestTrigger_ = std::max(widestTrigger_, b.maxX - b.minX);
        const uint16_t first = uint16_t(bandOf(b.minZ)), last = uint16_t(bandOf(b.maxZ));
        if (bandRange_[2 * i] != first || bandRange_[2 * i + 1] != last) {
            if (bandMoves_.size() < kMostBandMoves)
                bandMoves_.push_back({uint32_t(i), bandRange_[2 * i], bandRange_[2 * i + 1]});
            else refill = true;
        }
        bandRange_[2 * i] = first;
        bandRange_[2 * i + 1] = last;
    }
    return {lo, hi};
}

// One box out of the bands it left and into the ones it entered. A band's half lists its boxes
// by index, which is x order: the box goes where its index falls.
void BoxSweep::moveBands(const BandMove& move) {
    const uint32_t i = move.box;
    const bool statics = boxes_[i].body < 0;
    const int first = bandRange_[2 * size_t(i)], last = bandRange_[2 * size_t(i) + 1];
    auto half = [&](int k, uint32_t*& begin, uint32_t*& end) {
        begin = entries_.data() + (statics ? bandStatic_[size_t(k)] : bandStart_[size_t(k)]);
        end = entries_.data() + (statics ? bandStart_[size_t(k) + 1] : bandStatic_[size_t(k)]);
    };
    // The entries after the end of band k's half shift by one.
    auto shiftAfter = [&](int k, int by) {
        if (!statics) bandStatic_[size_t(k)] = uint32_t(int(bandStatic_[size_t(k)]) + by);
        for (size_t j = size_t(k) + 1; j < bandStart_.size(); ++j) {
            bandStart_[j] = uint32_t(int(bandStart_[j]) + by);
            if (j < bandStatic_.size()) bandStatic_[j] = uint32_t(int(bandStatic_[j]) + by);
        }
    };
    for (int k = move.first; k <= move.last; ++k) {
        if (k >= first && k <= last) continue;
        uint32_t *begin, *end;
        half(k, begin, end);
        uint32_t* at = std::lower_bound(begin, end, i);
        if (at == end || *at != i) continue;
        entries_.erase(entries_.begin() + (at - entries_.data()));
        shiftAfter(k, -1);
    }
    for (int k = first; k <= last; ++k) {
        if (k >= move.first && k <= move.last) continue;
        uint32_t *begin, *end;
        half(k, begin, end);
        const uint32_t* at = std::lower_bound(begin, end, i);
        entries_.insert(entries_.begin() + (at - entries_.data()), i);
        shiftAfter(k, +1);
    }
}

void BoxSweep::countEntries() {
    // Counted per band and half (moving, static), then filled in x order: each half comes out
    // sorted along x.
    fillAt_.assign(2 * size_t(bands_), 0);
    for (size_t i = 0; i < boxes_.size(); ++i)
        for (int k = bandRange_[2 * i]; k <= bandRange_[2 * i + 1]; ++k)
            ++fillAt_[2 * size_t(k) + (boxes_[i].body < 0)];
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
        for (int k = bandRange_[2 * i]; k <= bandRange_[2 * i + 1]; ++k)
            entries_[fillAt_[2 * size_t(k) + (b.body < 0)]++] = i;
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
