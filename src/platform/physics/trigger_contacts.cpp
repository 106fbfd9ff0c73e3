// Trigger contacts: every pair with a trigger in it, found without Bullet and kept from step to
// step. Beside it: box_sweep.h (the sort and sweep), pair_table.h (the pairs kept by key) and
// shape_overlap.h (the closed-form shape tests).
//
// Needs: physics_impl.h. How: after the step the sweep's boxes are moved to where the colliders
// now are and sorted again; every two overlapping boxes that could make trigger events are
// candidates; a candidate whose colliders kept their relative pose since it was measured keeps
// its answer, the others are measured by shapesTouch. Pairs whose boxes no longer meet end.
// Data: the sweep's boxes, the pair table (relative pose and contact point in a's frame, so a
// pair ending unmeasured still has a point), and triggerEvents, sorted by key.
#include <algorithm>

#include "platform/physics/physics_impl.h"

namespace convoy {

using namespace physics_detail;

// The sweep's boxes from scratch: every collider in the world, sorted along x.
void PhysicsWorld::Impl::fillSweep() {
    std::vector<SweepBox>& boxes = sweep.boxes();
    boxes.clear();
    for (size_t i = 0; i < colliders.size(); ++i) {
        const ColliderRec& r = colliders[i];
        if (!r.inUse || !r.configured) continue;
        const Bounds& p = bounds[i];
        boxes.push_back({p.min.x, p.max.x, p.min.y, p.max.y, p.min.z, p.max.z, int32_t(i), r.body, r.trigger});
    }
    for (SweepBox& b : boxes) {
        const ColliderRec& r = colliders[size_t(b.collider)];
        b.slot = r.slot;
        b.serial = r.serial;
    }
    sweep.forgetOrder();
    sweep.sort();
    sweepDirty = false;
}

// The boxes where the colliders are now, in order again.
void PhysicsWorld::Impl::refreshSweep() {
    if (sweepDirty) return fillSweep();
    for (SweepBox& e : sweep.boxes()) {
        const Bounds& p = bounds[size_t(e.collider)];
        e.minX = p.min.x;
        e.maxX = p.max.x;
        e.minY = p.min.y;
        e.maxY = p.max.y;
        e.minZ = p.min.z;
        e.maxZ = p.max.z;
    }
    sweep.sort();
}

namespace {

using Impl = PhysicsWorld::Impl;

uint64_t keyOf(const Impl::Candidate& c) { return (uint64_t(c.a->slot) << 32) | c.b->slot; }

void pushEvent(Impl& m, Impl::Pending::Type type, const TriggerPair& p, Vec3 point, Vec3 normal) {
    m.triggerEvents.push_back({type, p.a, p.b, p.serialA, p.serialB, point, normal, p.key});
}

// A pair that stops touching now ends where it touched at the last pass: its point and normal
// measured in a's frame, a where it was then.
void pushLastTouchEnd(Impl& m, const TriggerPair& p, uint32_t pass) {
    const Impl::Placed& a = m.placed[size_t(p.a)];
    const Quat turn = a.rotAtPass(pass);
    const TriggerPoint& at = m.triggerPairs.pointOf(p);
    pushEvent(m, Impl::Pending::TriggerEnd, p, a.posAtPass(pass) + turn * at.localPoint, turn * at.localNormal);
}

// The sweep passes only pairs with a trigger and not both static: all make trigger events.
void gatherCandidates(Impl& m) {
    m.candidates.clear();
    m.sweepPairsMet = int64_t(m.sweep.forEachTriggerCandidate([&m](const SweepBox& x, const SweepBox& y) {
        const bool xFirst = x.slot < y.slot;
        m.candidates.push_back({xFirst ? &x : &y, xFirst ? &y : &x});
    }));
    m.triggerCandidates = int(m.candidates.size());
}

// b's pose in a's frame, by a's axes and its rotation's conjugate (they are of unit length).
inline void relativePose(const ShapePose& sa, const ShapePose& sb, Vec3& relPos, Quat& relRot) {
    const Vec3 d = sb.pos - sa.pos;
    relPos = {dot(d, sa.axes[0]), dot(d, sa.axes[1]), dot(d, sa.axes[2])};
    const Quat& qa = sa.rot;
    const Quat& qb = sb.rot;
    relRot = {qa.w * qb.x - qa.x * qb.w - qa.y * qb.z + qa.z * qb.y,
              qa.w * qb.y + qa.x * qb.z - qa.y * qb.w - qa.z * qb.x,
              qa.w * qb.z - qa.x * qb.y + qa.y * qb.x - qa.z * qb.w,
              qa.w * qb.w + qa.x * qb.x + qa.y * qb.y + qa.z * qb.z};
}

inline bool keptRelativePose(const TriggerPair& p, Vec3 relPos, Quat relRot) {
    return approxEqual(relPos, p.relPos, kRigidPosTolerance) &&
           std::fabs(relRot.x - p.relRot.x) <= kRigidTurnTolerance &&
           std::fabs(relRot.y - p.relRot.y) <= kRigidTurnTolerance &&
           std::fabs(relRot.z - p.relRot.z) <= kRigidTurnTolerance &&
           std::fabs(relRot.w - p.relRot.w) <= kRigidTurnTolerance;
}

// One candidate: its pair in the table kept, measured again or made, and its events.
inline void measureCandidate(Impl& m, const Impl::Candidate& c, uint32_t pass, bool remeasure) {
    const SweepBox& a = *c.a;
    const SweepBox& b = *c.b;
    const uint64_t key = keyOf(c);
    const ShapePose& sa = m.placed[size_t(a.collider)].shape;
    const ShapePose& sb = m.placed[size_t(b.collider)].shape;
    Vec3 relPos;
    Quat relRot;
    relativePose(sa, sb, relPos, relRot);
    TriggerPair* p = m.triggerPairs.find(key);
    if (p && (p->serialA != a.serial || p->serialB != b.serial)) {
        // Other colliders under the same handles: what the old ones had ends without an exit
        // event, as they are gone or changed kind.
        if (p->touching) {
            pushLastTouchEnd(m, *p, pass);
            p->touching = false;
            --m.touchingTriggerPairs;
        }
        p->a = -1;  // measured afresh below
    }
    if (p && p->a >= 0 && !remeasure && keptRelativePose(*p, relPos, relRot)) {
        p->seen = pass;  // carried together: touching or not as before, at the same local point
        return;
    }
    ++m.triggersMeasured;
    ShapeContact touch;
    const bool touching = shapesTouch(sa, sb, touch);
    if (!p) p = &m.triggerPairs.insert(key);
    const bool was = p->a >= 0 && p->touching;
    if (was && !touching) pushLastTouchEnd(m, *p, pass);
    p->a = a.collider;
    p->b = b.collider;
    p->serialA = a.serial;
    p->serialB = b.serial;
    p->seen = pass;
    p->touching = touching;
    p->relPos = relPos;
    p->relRot = relRot;
    if (touching) {
        const Vec3 at = touch.point - sa.pos;
        TriggerPoint& local = m.triggerPairs.pointOf(*p);
        local.localPoint = {dot(at, sa.axes[0]), dot(at, sa.axes[1]), dot(at, sa.axes[2])};
        local.localNormal = {dot(touch.normal, sa.axes[0]), dot(touch.normal, sa.axes[1]),
                             dot(touch.normal, sa.axes[2])};
        if (!was) pushEvent(m, Impl::Pending::TriggerBegin, *p, touch.point, touch.normal);
    }
    m.touchingTriggerPairs += int(touching) - int(was);
}

// Pairs whose boxes no longer meet. The sweep met each pair once, and each pair it met is in
// the table: when they are as many, none is left to look for.
void endUnmetPairs(Impl& m, uint32_t pass) {
    std::vector<TriggerPair>& pairs = m.triggerPairs.pairs();
    for (size_t k = m.candidates.size() == pairs.size() ? 0 : pairs.size(); k-- > 0;) {
        if (pairs[k].seen == pass) continue;
        if (pairs[k].touching && pairs[k].a >= 0) {
            pushLastTouchEnd(m, pairs[k], pass);
            --m.touchingTriggerPairs;
        }
        m.triggerPairs.eraseAt(k);
    }
}

}  // namespace

void PhysicsWorld::Impl::collectTriggerPairs() {
    // After colliders came, went or changed shape, every pair is measured again.
    const bool remeasure = sweepDirty;
    refreshSweep();
    const uint32_t thisPass = ++pass;
    triggerEvents.clear();
    triggersMeasured = 0;
    gatherCandidates(*this);
    // The candidates are gone through prefetching the table's and the shapes' memory a few pairs
    // ahead: these reads are scattered and would each wait otherwise.
    const size_t count = candidates.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + 16 < count) triggerPairs.prefetchSlot(keyOf(candidates[i + 16]));
        if (i + 8 < count) {
            const Candidate& ahead = candidates[i + 8];
            triggerPairs.prefetchPair(keyOf(ahead));
            __builtin_prefetch(&placed[size_t(ahead.a->collider)].shape);
            __builtin_prefetch(&placed[size_t(ahead.b->collider)].shape);
        }
        measureCandidate(*this, candidates[i], thisPass, remeasure);
    }
    endUnmetPairs(*this, thisPass);
    // In key order, ends before beginnings, as the solid events come.
    std::sort(triggerEvents.begin(), triggerEvents.end(), [](const Pending& x, const Pending& y) {
        if (x.key != y.key) return x.key < y.key;
        return (x.type == Pending::TriggerEnd) > (y.type == Pending::TriggerEnd);
    });
}

}  // namespace convoy
