// Solid contacts: the touching pairs of two solids, read from Bullet's contact manifolds after
// the step, and their events against the last step's pairs.
//
// Needs: physics_impl.h, Bullet's dispatcher. How: every manifold point within the touch margin
// names a collider pair (a compound body's child index names its collider); the pairs are sorted
// by key (lower slot, higher slot) keeping the deepest point, and a merge with the last step's
// sorted pairs gives the beginnings, "continue" events and ends. Data: pairs and lastPairs in the
// records, swapped every step.
#include <algorithm>

#include "platform/physics/physics_impl.h"

namespace convoy {

using namespace physics_detail;

// Here, beside the one loop that asks it per contact point, so that loop has it inline.
PhysicsWorld::PairEvents PhysicsWorld::pairEvents(BodyKind a, bool triggerA, BodyKind b, bool triggerB) noexcept {
    if (triggerA || triggerB) {
        return (a != BodyKind::Static || b != BodyKind::Static) ? PairEvents::Trigger : PairEvents::None;
    }
    return (a == BodyKind::Dynamic || b == BodyKind::Dynamic) ? PairEvents::Solid : PairEvents::None;
}

void PhysicsWorld::Impl::collectSolidPairs() {
    pairs.clear();
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* mf = dispatcher.getManifoldByIndexInternal(i);
        const int n = mf->getNumContacts();
        if (n == 0) continue;
        const btCollisionObject* o0 = mf->getBody0();
        const btCollisionObject* o1 = mf->getBody1();
        // Between two single shapes every point names the same collider pair, and only the
        // deepest one is kept for it: take that one alone. Compound bodies go point by point.
        int only = -1;
        if (singleShape(o0) && singleShape(o1)) {
            for (int j = 0; j < n; ++j) {
                const btScalar dist = mf->getContactPoint(j).getDistance();
                if (dist <= kTouchMargin && (only < 0 || dist < mf->getContactPoint(only).getDistance())) only = j;
            }
            if (only < 0) continue;
        }
        for (int j = only < 0 ? 0 : only; j < (only < 0 ? n : only + 1); ++j) {
            const btManifoldPoint& pt = mf->getContactPoint(j);
            if (pt.getDistance() > kTouchMargin) continue;
            int32_t c0 = colliderOf(o0, pt.m_index0);
            int32_t c1 = colliderOf(o1, pt.m_index1);
            if (c0 < 0 || c1 < 0 || c0 == c1) continue;
            const auto& r0 = colliders[size_t(c0)];
            const auto& r1 = colliders[size_t(c1)];
            const PairEvents kind = pairEvents(kindOf(r0), r0.trigger, kindOf(r1), r1.trigger);  // Solid or None
            if (kind == PairEvents::None) continue;
            Vec3 normal = cv(pt.m_normalWorldOnB);  // from body1 towards body0
            const Vec3 point = (cv(pt.getPositionWorldOnA()) + cv(pt.getPositionWorldOnB())) * 0.5f;
            if (r1.slot < r0.slot) {
                std::swap(c0, c1);
                normal = -normal;
            }
            const auto& a = colliders[size_t(c0)];
            const auto& b = colliders[size_t(c1)];
            pairs.push_back({(uint64_t(a.slot) << 32) | b.slot, c0, c1, a.serial, b.serial, kind, point, normal,
                             float(pt.getDistance())});
        }
    }
}

// The solid pairs into key order, then one entry per key: the deepest, the first of equals.
//
// The order last step's sort found is tried first. It holds when the entries come out in key
// order, and equal keys by strictly growing depth: then it is the only order there is, the one a
// full sort gives. Else the pairs are sorted by key and depth alone, with the comparisons (and so
// the order, of equal entries too) a sort of the entries themselves makes.
void PhysicsWorld::Impl::sortSolidPairs() {
    auto before = [](uint64_t key, float depth, const PairEntry& next) {
        return key != next.key ? key < next.key : depth < next.depth;
    };
    bool holds = pairPermutation.size() == pairs.size();
    for (size_t i = 1; holds && i < pairs.size(); ++i) {
        const PairEntry& prev = pairs[pairPermutation[i - 1]];
        holds = before(prev.key, prev.depth, pairs[pairPermutation[i]]);
    }
    if (!holds) {
        pairOrder.clear();
        for (size_t i = 0; i < pairs.size(); ++i) pairOrder.push_back({pairs[i].key, pairs[i].depth, uint32_t(i)});
        std::sort(pairOrder.begin(), pairOrder.end(), [](const PairOrder& x, const PairOrder& y) {
            return x.key != y.key ? x.key < y.key : x.depth < y.depth;
        });
        pairPermutation.clear();
        for (const PairOrder& o : pairOrder) pairPermutation.push_back(o.entry);
    }
    sortedPairs.clear();
    for (uint32_t i : pairPermutation)
        if (sortedPairs.empty() || sortedPairs.back().key != pairs[i].key) sortedPairs.push_back(pairs[i]);
    pairs.swap(sortedPairs);
}

void PhysicsWorld::Impl::diffSolidPairs() {
    solidEvents.clear();
    auto push = [this](Pending::Type type, const PairEntry& p) {
        solidEvents.push_back({type, p.a, p.b, p.serialA, p.serialB, p.point, p.normal, p.key});
    };
    auto begin = [&](const PairEntry& p) {
        push(p.kind == PairEvents::Trigger ? Pending::TriggerBegin : Pending::ContactBegin, p);
    };
    auto end = [&](const PairEntry& p) {
        push(p.kind == PairEvents::Trigger ? Pending::TriggerEnd : Pending::ContactEnd, p);
    };
    size_t i = 0, j = 0;
    while (i < lastPairs.size() || j < pairs.size()) {
        if (j == pairs.size() || (i < lastPairs.size() && lastPairs[i].key < pairs[j].key)) {
            end(lastPairs[i++]);
        } else if (i == lastPairs.size() || pairs[j].key < lastPairs[i].key) {
            begin(pairs[j++]);
        } else {
            const PairEntry& was = lastPairs[i++];
            const PairEntry& now = pairs[j++];
            if (was.kind != now.kind || was.serialA != now.serialA || was.serialB != now.serialB) {
                end(was);
                begin(now);
            } else if (now.kind == PairEvents::Solid) {
                push(Pending::ContactStay, now);
            }
        }
    }
    lastPairs.swap(pairs);
}

// A collider that goes or changes kind leaves its solid pairs without their end events.
void PhysicsWorld::Impl::purgePairsOf(int32_t collider) {
    auto gone = [collider](const PairEntry& p) { return p.a == collider || p.b == collider; };
    lastPairs.erase(std::remove_if(lastPairs.begin(), lastPairs.end(), gone), lastPairs.end());
}

}  // namespace convoy
