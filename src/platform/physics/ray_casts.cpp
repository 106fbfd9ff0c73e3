// Ray casts: the nearest collider along a ray, solids and triggers alike.
//
// Needs: physics_impl.h, Bullet's broadphase trees (walked by bullet_adapter.h) and the trigger
// sweep's boxes. How: solids are found by walking Bullet's two broadphase trees, skipping boxes
// beyond the nearest hit so far; triggers, which are not in Bullet, by the sweep's boxes in the
// ray's stretch of x within the bands of z it crosses. Each collider reached is tested in closed
// form in its own frame (box, sphere, capsule). Ties go to the lower slot, so the answer does not
// depend on tree or band order.
// Data: none of its own; reads the collider records' world poses as of the last sync or step.
#include <algorithm>
#include <cmath>

#include "platform/physics/physics_impl.h"

namespace convoy {

using namespace physics_detail;

namespace {

// Ray against the shape in its own frame: o, d local, d unit. Returns the entry distance, or
// a negative number for a miss or a ray that starts inside.
float rayBox(Vec3 o, Vec3 d, Vec3 h, Vec3& n) {
    float tEnter = -kInfinity, tExit = kInfinity;
    int axis = -1;
    float sign = 0;
    for (int i = 0; i < 3; ++i) {
        const float oi = comp(o, i), di = comp(d, i), hi = comp(h, i);
        if (std::fabs(di) < 1e-12f) {
            if (oi < -hi || oi > hi) return -1;
            continue;
        }
        float t0 = (-hi - oi) / di, t1 = (hi - oi) / di;
        float s = -1;
        if (t0 > t1) {
            std::swap(t0, t1);
            s = 1;
        }
        if (t0 > tEnter) {
            tEnter = t0;
            axis = i;
            sign = s;
        }
        tExit = std::min(tExit, t1);
        if (tEnter > tExit) return -1;
    }
    if (tEnter < 0 || axis < 0) return -1;  // behind, or starting inside
    n = {};
    (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = sign;
    return tEnter;
}

float raySphere(Vec3 o, Vec3 d, float r, Vec3& n) {
    const float c = o.sqrLength() - r * r;
    if (c < 0) return -1;  // inside
    const float b = dot(o, d);
    if (b > 0) return -1;
    const float disc = b * b - c;
    if (disc < 0) return -1;
    const float t = -b - std::sqrt(disc);
    n = (o + d * t).normalized();
    return t;
}

float rayCapsule(Vec3 o, Vec3 d, float r, float hs, int axis, Vec3& n) {
    const float oa = comp(o, axis);
    const float clampA = std::clamp(oa, -hs, hs);
    Vec3 onAxis{};
    (axis == 0 ? onAxis.x : axis == 1 ? onAxis.y : onAxis.z) = clampA;
    if ((o - onAxis).sqrLength() < r * r) return -1;  // inside
    float best = -1;
    // Side wall: the ray with its axis component removed against a circle.
    Vec3 op = o, dp = d;
    (axis == 0 ? op.x : axis == 1 ? op.y : op.z) = 0;
    (axis == 0 ? dp.x : axis == 1 ? dp.y : dp.z) = 0;
    const float a = dp.sqrLength();
    if (a > 1e-12f) {
        const float b = dot(op, dp), c = op.sqrLength() - r * r;
        const float disc = b * b - a * c;
        if (disc >= 0) {
            const float t = (-b - std::sqrt(disc)) / a;
            const float at = oa + comp(d, axis) * t;
            if (t >= 0 && at >= -hs && at <= hs) {
                best = t;
                n = (op + dp * t).normalized();
            }
        }
    }
    for (float end : {-hs, hs}) {
        Vec3 capCentre{};
        (axis == 0 ? capCentre.x : axis == 1 ? capCentre.y : capCentre.z) = end;
        Vec3 cn;
        const float t = raySphere(o - capCentre, d, r, cn);
        if (t >= 0 && (best < 0 || t < best)) {
            best = t;
            n = cn;
        }
    }
    return best;
}

// The nearest hit so far of one ray, and the tests that find it.
struct RayCollector final : btBroadphaseRayCallback {
    PhysicsWorld::Impl* m;
    const RaycastOptions* options;
    Vec3 origin, dir;
    float maxDistance;
    int32_t best = -1;
    float bestT = 0;
    Vec3 bestNormal{};

    void test(int32_t index) {
        const auto& r = m->colliders[size_t(index)];
        if (!r.inUse) return;
        if (r.trigger && !options->hitTriggers) return;
        const int layer = r.c->gameObject().layer();
        if (layer >= 0 && layer < 32 && !(options->layerMask & (1u << layer))) return;
        if (options->ignoreBody && r.body >= 0 && m->bodies[size_t(r.body)].rb == options->ignoreBody) return;
        const Quat inv = r.rot.inverse();
        const Vec3 o = inv * (origin - r.pos);
        const Vec3 d = inv * dir;
        Vec3 n;
        float t = -1;
        switch (r.params.type) {
            case Collider::Shape::Box: t = rayBox(o, d, r.half, n); break;
            case Collider::Shape::Sphere: t = raySphere(o, d, r.radius, n); break;
            case Collider::Shape::Capsule: t = rayCapsule(o, d, r.radius, r.halfSegment, r.axis, n); break;
        }
        if (t < 0 || t > maxDistance) return;
        if (best >= 0 && (t > bestT || (t == bestT && r.slot > m->colliders[size_t(best)].slot))) return;
        best = index;
        bestT = t;
        limit_ = t;
        bestNormal = r.rot * n;
    }

    bool process(const btBroadphaseProxy* proxy) override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o->getUserIndex() >= 0) {
            test(o->getUserIndex());
        } else if (o->getUserIndex2() > 0) {
            for (int32_t ci : m->bodies[size_t(o->getUserIndex2() - 1)].solids) test(ci);
        }
        return true;
    }

    // Per ray: the origin and inverse direction per axis, and which corner the ray enters by.
    float o_[3], inv_[3];
    int near_[3], far_[3];  // 0 = the box's minimum, 1 = its maximum
    float limit_ = 0;       // the nearest hit so far, or the ray's length

    void prepare(Vec3 rayOrigin, Vec3 unitDir, float reach) {
        origin = rayOrigin;
        dir = unitDir;
        maxDistance = reach;
        for (int i = 0; i < 3; ++i) {
            const float di = comp(unitDir, i);
            m_rayDirectionInverse[i] = di == 0.0f ? BT_LARGE_FLOAT : 1.0f / di;
            m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
        }
        m_lambda_max = reach;
        for (int i = 0; i < 3; ++i) {
            o_[i] = comp(origin, i);
            inv_[i] = float(m_rayDirectionInverse[i]);
            near_[i] = m_signs[i] ? 1 : 0;
            far_[i] = 1 - near_[i];
        }
        limit_ = maxDistance;
    }

    // Where the ray enters the box (from its origin on), or infinity if it misses it.
    float entry(const btDbvtVolume& v) const {
        const btVector3* corner = cornersOf(v);
        float t0 = 0, t1 = kInfinity;
        for (int i = 0; i < 3; ++i) {
            t0 = std::max(t0, (corner[near_[i]][i] - o_[i]) * inv_[i]);
            t1 = std::min(t1, (corner[far_[i]][i] - o_[i]) * inv_[i]);
        }
        return t0 <= t1 ? t0 : kInfinity;
    }
    bool reaches(const SweepBox& e) const {
        const float lo[3] = {e.minX, e.minY, e.minZ}, hi[3] = {e.maxX, e.maxY, e.maxZ};
        float t0 = 0, t1 = limit_;
        for (int i = 0; i < 3; ++i) {
            t0 = std::max(t0, ((near_[i] ? hi : lo)[i] - o_[i]) * inv_[i]);
            t1 = std::min(t1, ((far_[i] ? hi : lo)[i] - o_[i]) * inv_[i]);
        }
        return t0 <= t1;
    }

    // Solids: our own walk of Bullet's trees, else (a tree too deep for its stack) Bullet's.
    void testSolids(btDbvtBroadphase& broadphase) {
        const bool walked = walkBroadphase(
            broadphase, [this](const btDbvtVolume& v) { return entry(v); }, [this] { return limit_; },
            [this](const btBroadphaseProxy* proxy) { process(proxy); });
        if (walked) return;
        best = -1;
        limit_ = maxDistance;
        broadphase.rayTest(bt(origin), bt(origin + dir * maxDistance), *this);
    }

    // Triggers are not in Bullet's trees: the sweep's boxes in the ray's stretch of x and z are.
    void testTriggers(const BoxSweep& sweep) {
        const float x0 = origin.x, x1 = origin.x + dir.x * maxDistance;
        const float z0 = origin.z, z1 = origin.z + dir.z * maxDistance;
        sweep.forEachTriggerAlongXZ(std::min(x0, x1), std::max(x0, x1), std::min(z0, z1), std::max(z0, z1),
                                    [this](const SweepBox& e) {
                                        if (reaches(e)) test(e.collider);
                                    });
    }
};

}  // namespace

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit,
                           const RaycastOptions& options) {
    Impl& m = *impl_;
    if (m.structureDirty) {
        syncTransforms();
        m.sweepDirty = true;  // the boxes where the colliders now are
    }
    if (m.sweepDirty) m.fillSweep();
    const float len = direction.length();
    if (len < 1e-12f || !(maxDistance > 0)) return false;
    const Vec3 d = direction / len;
    RayCollector cb;
    cb.m = &m;
    cb.options = &options;
    cb.prepare(origin, d, std::min(maxDistance, 1e6f));
    cb.testSolids(m.broadphase);
    if (options.hitTriggers) cb.testTriggers(m.sweep);
    if (cb.best < 0) return false;
    const auto& r = m.colliders[size_t(cb.best)];
    hit.collider = r.c->ref();
    hit.object = r.c->gameObject().ref();
    hit.rigidbody = r.body >= 0 ? m.bodies[size_t(r.body)].rb->ref() : Ref<Component>();
    hit.distance = cb.bestT;
    hit.point = origin + d * cb.bestT;
    hit.normal = cb.bestNormal;
    return true;
}

namespace physics {
bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit, uint32_t layerMask) {
    return World::current().system<PhysicsWorld>().raycast(origin, direction, maxDistance, hit, layerMask);
}
}  // namespace physics

}  // namespace convoy
