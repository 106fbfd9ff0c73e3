#include "platform/ui/label_placement.h"

#include <algorithm>

namespace convoy {

namespace {

bool overlaps(const Rect& a, const Rect& b) noexcept {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// The corner positions worth trying along one axis: where the label is, and where it just
// clears each rect on either side or meets the bounds. The nearest clear place has each
// coordinate at one of these, since the free space is bounded by exactly these edges.
int candidates(float at, float size, float lo, float hi, const Rect* avoid, int count, bool x, float* out) noexcept {
    const float top = std::max(lo, hi - size);
    int n = 0;
    out[n++] = std::clamp(at, lo, top);
    out[n++] = lo;
    out[n++] = top;
    for (int i = 0; i < count; ++i) {
        const float amin = x ? avoid[i].min.x : avoid[i].min.y;
        const float amax = x ? avoid[i].max.x : avoid[i].max.y;
        for (float c : {amin - size, amax})
            if (c >= lo && c <= top) out[n++] = c;
    }
    return n;
}

}  // namespace

Rect placeLabelClear(Rect label, Rect bounds, const Rect* avoid, int count) noexcept {
    constexpr int kMaxAvoid = 16;
    count = std::clamp(count, 0, kMaxAvoid);
    const Vec2 size = label.size();
    float xs[3 + 2 * kMaxAvoid], ys[3 + 2 * kMaxAvoid];
    const int nx = candidates(label.min.x, size.x, bounds.min.x, bounds.max.x, avoid, count, true, xs);
    const int ny = candidates(label.min.y, size.y, bounds.min.y, bounds.max.y, avoid, count, false, ys);
    // Kept inside the bounds alone: the first candidates.
    Rect best{{xs[0], ys[0]}, Vec2{xs[0], ys[0]} + size};
    float bestMove = -1;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            const Rect r{{xs[i], ys[j]}, Vec2{xs[i], ys[j]} + size};
            bool clear = true;
            for (int k = 0; k < count && clear; ++k) clear = !overlaps(r, avoid[k]);
            if (!clear) continue;
            const Vec2 d = r.min - label.min;
            const float move = d.x * d.x + d.y * d.y;
            if (bestMove < 0 || move < bestMove) {
                bestMove = move;
                best = r;
            }
        }
    return best;
}

}  // namespace convoy
