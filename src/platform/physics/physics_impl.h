#pragma once
// The physics world's records, private to src/platform/physics: every .cpp of the world's jobs
// (records, sync, solid contacts, trigger contacts, delivery, rays) includes this header.
//
// Data: a collider record and a body record per registered component, kept in vectors by index
// (the component holds its index; freed indices are reused), with the Bullet objects they own.
// Beside the collider records, in arrays of their own indexed the same way, each collider's
// placed shape (what the trigger tests read) and its world box (what the sweep reads). The
// helpers the step calls per collider or per pair are inline here; the rest live in the file of
// their job.
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/physics/box_sweep.h"
#include "platform/physics/bullet_adapter.h"
#include "platform/physics/pair_table.h"
#include "platform/physics/physics.h"
#include "platform/physics/shape_overlap.h"

namespace convoy {

namespace physics_detail {

constexpr float kTouchMargin = kShapeTouchMargin;  // contact points this far apart still touch
constexpr float kTeleportDistance = 5.0f;          // kinematic jumps beyond this carry no velocity
// Below these speeds for two seconds a body sleeps: far under anything a player could see move.
constexpr float kSleepLinear = 0.01f;   // units per second
constexpr float kSleepAngular = 0.01f;  // radians per second
constexpr float kWakeReach = 0.05f;     // around a changed static collider
// A trigger pair whose colliders kept their relative pose within these since it was measured is
// not measured again.
constexpr float kRigidPosTolerance = 1e-4f;
constexpr float kRigidTurnTolerance = 1e-5f;

// Bullet's broadphase groups: only a dynamic body makes a solid pair.
enum Group : int {
    kStaticSolid = 1,
    kKinematicSolid = 2,
    kDynamicSolid = 4,
};
inline int maskOf(int group) {
    return group == kDynamicSolid ? (kStaticSolid | kKinematicSolid | kDynamicSolid) : kDynamicSolid;
}

inline Vec3 absv(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
inline float comp(Vec3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

inline bool nearlySame(Vec3 a, Vec3 b) { return approxEqual(a, b, 1e-5f); }
inline bool nearlySame(Quat a, Quat b) {
    const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return d >= 1.0f - 1e-6f;
}

struct ShapeParams {
    Collider::Shape type = Collider::Shape::Box;
    Vec3 center{};
    Vec3 dims{};
    Vec3 scale{1, 1, 1};
    bool operator==(const ShapeParams&) const = default;
};

// The shape of a collider of this shape type, as its fields and its object's scale are now.
inline ShapeParams readParams(const Collider& c, Vec3 scale, Collider::Shape type) {
    ShapeParams p;
    p.type = type;
    p.center = c.center;
    p.scale = scale;
    switch (p.type) {
        case Collider::Shape::Box: p.dims = static_cast<const BoxCollider&>(c).size; break;
        case Collider::Shape::Sphere: p.dims = {static_cast<const SphereCollider&>(c).radius, 0, 0}; break;
        case Collider::Shape::Capsule: {
            const auto& k = static_cast<const CapsuleCollider&>(c);
            p.dims = {k.radius, k.height, float(std::clamp<int32_t>(k.direction, 0, 2))};
            break;
        }
    }
    return p;
}

}  // namespace physics_detail

struct PhysicsWorld::Impl : physics_detail::BulletWorld {
    using ShapeParams = physics_detail::ShapeParams;

    // Every step compares every collider with its record: what that reads when nothing changed
    // comes first, in the record's first two cache lines.
    struct alignas(64) ColliderRec {
        Collider* c = nullptr;
        const Transform* t = nullptr;  // c's, kept here to be prefetched without reading c first
        bool inUse = false;
        bool configured = false;
        uint32_t slot = 0;
        uint32_t serial = 0;
        // t's change count when its pose and scale were last found as params and seenPos hold
        // them (0: not yet): while it stays, only the collider's own fields are compared.
        uint32_t seenChanges = 0;
        int32_t body = -1;
        bool trigger = false;
        bool inBodyShape = false;
        bool onBodyObject = false;  // on the same object as its body's Rigidbody
        // The contact hooks its object's and its body object's components override, as of
        // the world's structure version listensAt: read for every event, beside what tells
        // whether the record still holds the event's collider.
        uint32_t listens = 0;
        uint64_t listensAt = 0;
        ShapeParams params;
        Vec3 seenPos{};  // the transform's pose behind pos and rot
        Quat seenRot{};
        std::unique_ptr<btCollisionShape> shape;
        std::unique_ptr<btCollisionObject> object;  // static solid colliders
        GameObject* parent = nullptr;
        // Geometry in world units, and the shape's world pose (rays, bounds).
        Vec3 centerScaled{};
        Vec3 half{};
        float radius = 0, halfSegment = 0;
        int axis = 1;
        Vec3 pos{};
        Quat rot{};
        // Pose relative to the body's object, when part of the body's shape.
        Vec3 localPos{};
        Quat localRot{};
    };
    // The same for bodies: what the sync, the own step and the write-back read of every body
    // comes first, in two cache lines; the lists of its colliders after.
    struct alignas(64) BodyRec {
        Rigidbody* rb = nullptr;
        const Transform* t = nullptr;  // rb's
        std::unique_ptr<btRigidBody> body;
        bool inUse = false;
        bool kinematic = false, gravity = true, freeze = false;
        bool inWorld = false;        // in Bullet's world: a body with solids
        bool onItsOwn = false;       // a body without solids, stepped by the physics world itself
        bool stillOnItsOwn = false;  // ... that did not move in the last step
        bool dirty = true;
        bool settled = false;  // asleep, and its resting pose already written back
        bool usesCompound = false;
        uint32_t slot = 0;
        uint32_t seenChanges = 0;  // t's change count when lastPos and lastRot were its pose
        float mass = 1, drag = 0, angularDrag = 0;
        Vec3 lastPos{}, lastVel{}, lastAngVel{};
        Quat lastRot{};
        std::unique_ptr<btCompoundShape> compound;
        std::vector<int32_t> colliders;  // every attached collider
        std::vector<int32_t> solids;     // in shape order (compound child index)
    };

    // What the sweep and the pair tests read of a collider, packed by collider record: its placed
    // shape and the box around it, and where it was at the last pass over the trigger pairs (a
    // pair that ends now ends at the point it had then): kept when it first moves after a pass.
    // Aligned so that the shape's pose is one cache line.
    struct alignas(64) Placed {
        ShapePose shape;
        Vec3 passPos{};
        Quat passRot{};
        uint32_t movedBefore = 0;  // the pass before which it moved, if passPos is to be read
        Vec3 posAtPass(uint32_t pass) const { return movedBefore == pass ? passPos : shape.pos; }
        Quat rotAtPass(uint32_t pass) const { return movedBefore == pass ? passRot : shape.rot; }
    };
    std::vector<Placed> placed;
    // The world box around each collider's placed shape, by collider record: apart from the
    // rest, small, for the sweep to read in its own order.
    struct Bounds {
        Vec3 min{}, max{};
    };
    std::vector<Bounds> bounds;
    PairTable triggerPairs;
    uint32_t pass = 0;
    int touchingTriggerPairs = 0;
    BoxSweep sweep;          // every configured collider, for the pairs with a trigger in them
    bool sweepDirty = true;  // colliders came, went or changed kind since the sweep was filled
    int triggerCandidates = 0;
    int64_t sweepPairsMet = 0;  // pairs of boxes the sweep met along x
    int triggersMeasured = 0;

    std::vector<ColliderRec> colliders;
    std::vector<int32_t> freeColliders;
    std::vector<BodyRec> bodies;
    std::vector<int32_t> freeBodies;
    // How many registered bodies each object holds: finding a collider's body looks only at
    // the components of objects that hold one (an object with thousands of colliders and no
    // body would be scanned whole for each of them).
    std::unordered_map<const GameObject*, int> bodiesOnObject;
    uint32_t nextSerial = 1;
    bool structureDirty = false;
    uint64_t parentsCheckedAt = 0;  // the world's structure version when parents were last compared
    int liveColliders = 0;

    // Solid pairs touching at this step and the last, from Bullet's manifolds, in key order.
    struct PairEntry {
        uint64_t key;  // (lower slot << 32) | higher slot: the order of events
        int32_t a, b;  // collider records, a has the lower slot
        uint32_t serialA, serialB;
        PairEvents kind;
        Vec3 point, normal;  // normal points from b towards a
        float depth;
    };
    std::vector<PairEntry> pairs, lastPairs;
    // The sort of the solid pairs: the order it put this step's entries in (Bullet keeps its
    // manifolds in one order from step to step, so the same order most often sorts the next
    // step's too), and scratch for sorting and gathering.
    struct PairOrder {
        uint64_t key;
        float depth;
        uint32_t entry;  // in pairs as collected
    };
    std::vector<uint32_t> pairPermutation;
    std::vector<PairOrder> pairOrder;
    std::vector<PairEntry> sortedPairs;
    // Events of this step: the solid ones, the trigger ones, and both merged for delivery.
    struct Pending {
        enum Type : uint8_t { TriggerBegin, TriggerEnd, ContactBegin, ContactStay, ContactEnd } type;
        int32_t a, b;
        uint32_t serialA, serialB;
        Vec3 point, normal;
        uint64_t key;
    };
    std::vector<Pending> pending, triggerEvents, solidEvents;
    // Overlapping boxes met by the sweep, to be measured.
    struct Candidate {
        const SweepBox* a;  // the lower slot
        const SweepBox* b;
    };
    std::vector<Candidate> candidates;
    std::vector<Component*> recipients;  // of the event being delivered

    Impl();

    ~Impl();

    BodyKind kindOf(const ColliderRec& r) const {
        if (r.body < 0) return BodyKind::Static;
        return bodies[size_t(r.body)].kinematic ? BodyKind::Kinematic : BodyKind::Dynamic;
    }

    uint32_t listenersOf(ColliderRec& r, uint64_t version) {
        if (r.listensAt != version) {
            uint32_t mask = 0;
            GameObject& own = r.c->gameObject();
            for (const auto& comp : own.components()) mask |= comp->typeInfo().hooks;
            if (r.body >= 0) {
                GameObject& bodyObject = bodies[size_t(r.body)].rb->gameObject();
                if (&bodyObject != &own)
                    for (const auto& comp : bodyObject.components()) mask |= comp->typeInfo().hooks;
            }
            r.listens = mask;
            r.listensAt = version;
        }
        return r.listens;
    }

    Vec3 velocityOf(const ColliderRec& r) const {
        if (r.body < 0) return {};
        const BodyRec& b = bodies[size_t(r.body)];
        return b.body ? physics_detail::cv(b.body->getLinearVelocity()) : Vec3{};
    }

    // Whether every contact point of this object belongs to one collider.
    bool singleShape(const btCollisionObject* o) const {
        if (o->getUserIndex() >= 0) return true;
        const int body = o->getUserIndex2() - 1;
        return body < 0 || !bodies[size_t(body)].usesCompound;
    }

    int32_t colliderOf(const btCollisionObject* o, int childIndex) const {
        const int own = o->getUserIndex();
        if (own >= 0) return own;
        const int body = o->getUserIndex2() - 1;
        if (body < 0) return -1;
        const BodyRec& b = bodies[size_t(body)];
        if (b.solids.empty()) return -1;
        if (!b.usesCompound) return b.solids[0];
        if (childIndex < 0 || size_t(childIndex) >= b.solids.size()) return -1;
        return b.solids[size_t(childIndex)];
    }

    // The collider's placed shape and box where its transform now is.
    void refreshPose(ColliderRec& r) {
        const Transform& t = r.c->transform();
        refreshPose(r, t.position(), t.rotation());
    }
    void refreshPose(ColliderRec& r, Vec3 at, Quat turn) {
        r.seenPos = at;
        r.seenRot = turn;
        Placed& p = placed[size_t(&r - colliders.data())];
        ShapePose& s = p.shape;
        if (p.movedBefore != pass + 1) {
            p.passPos = s.pos;
            p.passRot = s.rot;
            p.movedBefore = pass + 1;
        }
        s.type = r.params.type == Collider::Shape::Box      ? ShapePose::Type::Box
                 : r.params.type == Collider::Shape::Sphere ? ShapePose::Type::Sphere
                                                            : ShapePose::Type::Capsule;
        s.rot = turn;
        s.half = {std::max(r.half.x, 1e-4f), std::max(r.half.y, 1e-4f), std::max(r.half.z, 1e-4f)};
        s.radius = r.radius;
        s.halfSegment = r.halfSegment;
        s.axis = r.axis;
        s.place(at, r.centerScaled);
        r.rot = turn;
        r.pos = s.pos;
        Bounds& box = bounds[size_t(&r - colliders.data())];
        shapeBounds(s, box.min, box.max);
    }

    // Pose of the collider's shape relative to its body's object.
    void computeLocal(ColliderRec& r, const BodyRec& b) {
        if (&r.c->gameObject() == &b.rb->gameObject()) {
            r.localPos = r.centerScaled;
            r.localRot = Quat::identity();
            return;
        }
        const Transform& bt_ = b.rb->transform();
        const Quat inv = bt_.rotation().inverse();
        r.localPos = inv * (r.pos - bt_.position());
        r.localRot = (inv * r.rot).normalized();
    }

    // Records (physics_records.cpp): shapes, static solids, bodies, who owns which collider.
    void wakeAround(btVector3 lo, btVector3 hi);
    void wakeAround(const btCollisionObject& o) {
        if (const btBroadphaseProxy* p = o.getBroadphaseHandle()) wakeAround(p->m_aabbMin, p->m_aabbMax);
    }
    void buildShape(ColliderRec& r, const ShapeParams& p);
    void addOwnObject(int32_t index);
    void removeOwnObject(ColliderRec& r);
    void removeBodyFromWorld(BodyRec& b);
    void rebuildBody(int32_t index);
    void detach(int32_t index);
    int32_t ownerOf(const Collider& c) const;
    void attach(int32_t index, int32_t body);
    void resolve();
    bool parentsChanged();

    // Transform sync and write-back (physics_sync.cpp).
    void syncColliders();
    void syncBodies(Vec3 gravity);
    void stepBodiesOnTheirOwn(float step);
    void writeBack();

    // Solid contacts (solid_contacts.cpp): from Bullet's manifolds, and their events.
    void collectSolidPairs();
    void sortSolidPairs();
    void diffSolidPairs();
    void purgePairsOf(int32_t collider);

    // Trigger contacts (trigger_contacts.cpp): the sweep's boxes, the pairs met and their events.
    void fillSweep();
    void refreshSweep();
    void collectTriggerPairs();

    // Contact delivery (contact_delivery.cpp).
    void mergeEvents();
    void deliver();
    void deliverSide(Pending::Type type, int32_t self, int32_t other, Vec3 point, Vec3 normal);
};

}  // namespace convoy
