// Closed-form touching tests for the trigger pairs and the capsule-box solid test
// (shape_overlap.h). Needs only the math library. How: round shapes are their core segment
// (a sphere's centre) and a radius, so every round pair is closest points of two segments; a
// round shape against a box is the segment's closest point in the box's frame; two boxes are a
// separating-axis test. Data: none; the placed shapes are the caller's.
#include "platform/physics/shape_overlap.h"

#include <algorithm>
#include <cmath>

namespace convoy {

namespace {

float comp(const Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
float& slot(Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
Vec3 absv(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

bool isRound(const ShapePose& s) { return s.type != ShapePose::Type::Box; }

// World to the box's own frame and back, by its axes.
Vec3 toLocal(const ShapePose& box, Vec3 world) {
    const Vec3 d = world - box.pos;
    return {dot(d, box.axes[0]), dot(d, box.axes[1]), dot(d, box.axes[2])};
}
Vec3 turnToWorld(const ShapePose& box, Vec3 local) {
    return box.axes[0] * local.x + box.axes[1] * local.y + box.axes[2] * local.z;
}

// Closest points of segments p0-p1 and q0-q1.
void closestOnSegments(Vec3 p0, Vec3 p1, Vec3 q0, Vec3 q1, Vec3& onP, Vec3& onQ) {
    const Vec3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const float a = d1.sqrLength(), e = d2.sqrLength(), f = dot(d2, r);
    float s = 0, t = 0;
    if (a <= 1e-12f && e <= 1e-12f) {
    } else if (a <= 1e-12f) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = dot(d1, r);
        if (e <= 1e-12f) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            const float b = dot(d1, d2), denom = a * e - b * b;
            s = denom > 1e-12f ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    onP = p0 + d1 * s;
    onQ = q0 + d2 * t;
}

bool roundRound(const ShapePose& a, const ShapePose& b, ShapeContact& out) {
    Vec3 onA, onB;
    closestOnSegments(a.core0, a.core1, b.core0, b.core1, onA, onB);
    const Vec3 d = onA - onB;
    const float len = d.length();
    const float depth = len - a.radius - b.radius;
    const bool spheres = a.type == ShapePose::Type::Sphere && b.type == ShapePose::Type::Sphere;
    if (depth > (spheres ? 0.0f : kShapeTouchMargin)) return false;
    const Vec3 n = len > 1e-6f ? d / len : Vec3::up();
    out.normal = n;
    out.depth = depth;
    out.point = ((onA - n * a.radius) + (onB + n * b.radius)) * 0.5f;
    return true;
}

bool roundBoxIn(const ShapePose& round, const ShapePose& box, float reach, ShapeContact& out, Vec3& onBox) {
    const Vec3 a = toLocal(box, round.core0), b = toLocal(box, round.core1);
    const Vec3 h = box.half;
    const Vec3 ab = b - a;
    const float len2 = ab.sqrLength();
    auto onSegment = [&](Vec3 q) {
        if (len2 < 1e-12f) return a;
        const float t = std::clamp(dot(q - a, ab) / len2, 0.0f, 1.0f);
        return a + ab * t;
    };
    auto clampBox = [&](Vec3 p) {
        return Vec3{std::clamp(p.x, -h.x, h.x), std::clamp(p.y, -h.y, h.y), std::clamp(p.z, -h.z, h.z)};
    };
    // Alternating projections between two convex sets converge to a closest pair.
    Vec3 s = (a + b) * 0.5f, q;
    for (int i = 0; i < 8; ++i) {
        q = clampBox(s);
        const Vec3 next = onSegment(q);
        if ((next - s).sqrLength() < 1e-10f) {
            s = next;
            break;
        }
        s = next;
    }
    q = clampBox(s);
    const Vec3 d = s - q;
    const float dist = d.length();
    Vec3 normal;
    float depth;
    if (dist > 1e-5f) {
        normal = d / dist;
        depth = dist - round.radius;
    } else {
        // The core segment is inside the box: out through the nearest face.
        int best = 0;
        float room = h.x - std::fabs(s.x);
        for (int i = 1; i < 3; ++i)
            if (comp(h, i) - std::fabs(comp(s, i)) < room) {
                room = comp(h, i) - std::fabs(comp(s, i));
                best = i;
            }
        normal = {};
        slot(normal, best) = comp(s, best) < 0 ? -1.0f : 1.0f;
        q = s;
        slot(q, best) = comp(normal, best) * comp(h, best);
        depth = -room - round.radius;
    }
    if (depth > reach) return false;
    out.normal = turnToWorld(box, normal);
    out.depth = depth;
    onBox = box.pos + turnToWorld(box, q);
    out.point = onBox + out.normal * (depth * 0.5f);
    return true;
}

bool roundBox(const ShapePose& round, const ShapePose& box, ShapeContact& out) {
    Vec3 onBox;
    return roundBoxIn(round, box, kShapeTouchMargin, out, onBox);
}

// Separating axes over the 15 candidates; the boxes touch when no axis separates them.
bool boxBox(const ShapePose& a, const ShapePose& b, ShapeContact& out) {
    const Vec3* axA = a.axes;
    const Vec3* axB = b.axes;
    const Vec3 d = a.pos - b.pos;  // from b to a
    float best = -1e30f;
    Vec3 bestAxis = Vec3::up();
    auto tryAxis = [&](Vec3 axis) {
        float extent = 0;
        for (int i = 0; i < 3; ++i)
            extent += comp(a.half, i) * std::fabs(dot(axA[i], axis)) + comp(b.half, i) * std::fabs(dot(axB[i], axis));
        const float gap = std::fabs(dot(d, axis)) - extent;
        if (gap > best) {
            best = gap;
            bestAxis = axis;
        }
        return gap <= 0;
    };
    for (int i = 0; i < 3; ++i)
        if (!tryAxis(axA[i]) || !tryAxis(axB[i])) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const Vec3 axis = cross(axA[i], axB[j]);
            const float len = axis.length();
            if (len < 1e-5f) continue;  // parallel edges: the face axes decide
            if (!tryAxis(axis / len)) return false;
        }
    const Vec3 n = dot(bestAxis, d) < 0 ? -bestAxis : bestAxis;
    // The corner of a that reaches deepest into b.
    Vec3 deepest = a.pos;
    for (int i = 0; i < 3; ++i) deepest -= axA[i] * (dot(axA[i], n) > 0 ? comp(a.half, i) : -comp(a.half, i));
    out.normal = n;
    out.depth = best;
    out.point = deepest - n * (best * 0.5f);
    return true;
}

}  // namespace

void ShapePose::place(Vec3 origin, Vec3 offset) noexcept {
    pos = origin;
    place();
    if (offset.x != 0 || offset.y != 0 || offset.z != 0) {
        pos += axes[0] * offset.x + axes[1] * offset.y + axes[2] * offset.z;
        core0 += pos - origin;
        core1 += pos - origin;
    }
}

void ShapePose::place() noexcept {
    // The columns of the rotation's matrix (rot is of unit length).
    const float x = rot.x, y = rot.y, z = rot.z, w = rot.w;
    axes[0] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
    axes[1] = {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
    axes[2] = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
    if (type == Type::Capsule && halfSegment > 0) {
        const Vec3 a = axes[axis] * halfSegment;
        core0 = pos - a;
        core1 = pos + a;
    } else {
        core0 = core1 = pos;
    }
}

bool roundOnBox(const ShapePose& round, const ShapePose& box, float reach, ShapeContact& out, Vec3& onBox) {
    return roundBoxIn(round, box, reach, out, onBox);
}

bool shapesTouch(const ShapePose& a, const ShapePose& b, ShapeContact& out) {
    if (isRound(a) && isRound(b)) return roundRound(a, b, out);
    if (isRound(a)) return roundBox(a, b, out);
    if (isRound(b)) {
        if (!roundBox(b, a, out)) return false;
        out.normal = -out.normal;
        return true;
    }
    return boxBox(a, b, out);
}

void shapeBounds(const ShapePose& s, Vec3& min, Vec3& max) {
    // The boxes Bullet puts around these shapes (a capsule's is the one around its turned
    // box), so that a pair with a trigger in it is measured exactly when a solid pair in its
    // place would be.
    const Vec3 x = absv(s.axes[0]), y = absv(s.axes[1]), z = absv(s.axes[2]);
    Vec3 e;
    switch (s.type) {
        case ShapePose::Type::Box: e = x * s.half.x + y * s.half.y + z * s.half.z; break;
        case ShapePose::Type::Sphere: e = {s.radius, s.radius, s.radius}; break;
        case ShapePose::Type::Capsule: {
            Vec3 h{s.radius, s.radius, s.radius};
            slot(h, s.axis) += s.halfSegment;
            e = x * h.x + y * h.y + z * h.z;
            break;
        }
    }
    min = s.pos - e;
    max = s.pos + e;
}

}  // namespace convoy
