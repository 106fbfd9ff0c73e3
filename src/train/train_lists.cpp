#include "train/train_lists.h"

#include <algorithm>

#include "platform/core/object.h"
#include "train/trailer_actions.h"

using namespace convoy;

namespace game {

namespace {
uint64_t keyOf(const Ref<GameObject>& r) { return (uint64_t(r.slotGeneration()) << 32) | r.slotIndex(); }
}  // namespace

void removeRepeats(ObjectList& list, std::vector<std::pair<uint64_t, uint32_t>>& scratch) {
    const size_t n = list.size();
    if (n < 2) return;
    scratch.clear();
    for (size_t i = 0; i < n; ++i) scratch.emplace_back(keyOf(list[i]), static_cast<uint32_t>(i));
    std::sort(scratch.begin(), scratch.end());
    bool any = false;
    for (size_t i = 1; i < n; ++i) {
        if (scratch[i].first == scratch[i - 1].first) {
            any = true;
            break;
        }
    }
    if (!any) return;
    // Mark the later occurrences (same key, higher index) by clearing their handle in a
    // keep-mask built on the sorted scratch; then compact in list order.
    std::vector<Ref<GameObject>>& v = list.vector();
    std::vector<bool> drop(n, false);  // only reached when repeats exist
    for (size_t i = 1; i < n; ++i)
        if (scratch[i].first == scratch[i - 1].first) drop[scratch[i].second] = true;
    size_t out = 0;
    for (size_t i = 0; i < n; ++i)
        if (!drop[i]) v[out++] = v[i];
    v.resize(out);
}

void cutTrain(ObjectList& seats, ObjectList& passengers, ObjectList& trailers, int k) {
    if (k < 0) return;
    settleSlots(passengers, trailers, k);
    const size_t from = static_cast<size_t>(4 * k + 4);
    if (seats.size() > 4 && seats.size() > from) seats.removeRange(from, seats.size() - from);
    if (passengers.size() > 4 && passengers.size() > from) passengers.removeRange(from, passengers.size() - from);
    if (trailers.size() > static_cast<size_t>(k))
        trailers.removeRange(static_cast<size_t>(k), trailers.size() - static_cast<size_t>(k));
}

void settleSlots(const ObjectList& passengers, const ObjectList& trailers, int from) {
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < trailers.size(); ++i) {
        GameObject* t = trailers[i].get();
        auto* unit = t ? t->getComponent<TrailerActions>() : nullptr;
        if (!unit) continue;
        for (size_t k = 0; k < unit->passengers.size(); ++k) {
            const size_t j = 4 + 4 * i + k;
            unit->passengers[k] = j < passengers.size() ? passengers[j] : Ref<GameObject>();
        }
    }
}

void removeMissing(ObjectList& list) {
    auto& v = list.vector();
    v.erase(std::remove_if(v.begin(), v.end(), [](const Ref<GameObject>& r) { return !r.exists(); }), v.end());
}

std::string trainInvariantViolation(const ObjectList& listedSeats, const ObjectList& passengers,
                                    const ObjectList& listedTrailers) {
    // A trailer destroyed this frame (with its markers) leaves the lists only at the next frame
    // tick, and until then the slots behind it keep their old places: that short state is not
    // checked. Markers gone before it (a rival keeps them, dangling) are not counted.
    for (const Ref<GameObject>& t : listedTrailers)
        if (!t.exists()) return {};
    ObjectList seats, trailers;
    for (const Ref<GameObject>& s : listedSeats)
        if (s.exists()) seats.add(s);
    for (const Ref<GameObject>& t : listedTrailers)
        if (t.exists()) trailers.add(t);
    auto repeats = [](const ObjectList& l) {
        for (size_t i = 0; i < l.size(); ++i)
            for (size_t j = i + 1; j < l.size(); ++j)
                if (l[i] == l[j]) return true;
        return false;
    };
    if (repeats(seats)) return "Seats repeats an entry";
    if (repeats(passengers)) return "Passengers repeats an entry";
    if (repeats(trailers)) return "TrailerParts repeats an entry";
    if (seats.size() != 4 + 4 * trailers.size())
        return "Seats holds " + std::to_string(seats.size()) + " markers for " + std::to_string(trailers.size()) +
               " trailers";
    for (size_t i = 0; i < trailers.size(); ++i) {
        GameObject* t = trailers[i].get();
        if (!t) continue;
        auto* unit = t->getComponent<TrailerActions>();
        if (!unit) return "trailer " + std::to_string(i) + " has no TrailerActions";
        for (size_t k = 0; k < 4; ++k) {
            size_t j = 4 + 4 * i + k;
            if (k >= unit->seats.size() || !(seats[j] == unit->seats[k]))
                return "seat " + std::to_string(j) + " is not marker " + std::to_string(k) + " of trailer " +
                       std::to_string(i);
            if (j < passengers.size() && (k >= unit->passengers.size() || !(unit->passengers[k] == passengers[j])))
                return "slot " + std::to_string(k) + " of trailer " + std::to_string(i) + " is not passenger " +
                       std::to_string(j);
        }
    }
    return {};
}

}  // namespace game
