// The primitive meshes (mesh.h), built once per kind as unit meshes with few facets: the look is
// low-poly and a software rasteriser shades every vertex on one thread. Needs only the math
// library. Data: positions and triangle indices per kind, returned to the caller.
#include "platform/render/mesh.h"

#include <cmath>
#include <string>

namespace convoy {
namespace {

// Few facets: the look is low-poly, and a software rasteriser shades every vertex on one thread.
// Every triangle winds counter-clockwise seen from outside (right-handed, normal outwards), so
// the renderer can leave out the faces turned away.
constexpr int kSegments = 10;

struct Builder {
    MeshData m;
    uint32_t vertex(Vec3 p) {
        m.positions.push_back(p.x);
        m.positions.push_back(p.y);
        m.positions.push_back(p.z);
        return static_cast<uint32_t>(m.positions.size() / 3 - 1);
    }
    void tri(uint32_t a, uint32_t b, uint32_t c) {
        m.indices.push_back(a);
        m.indices.push_back(b);
        m.indices.push_back(c);
    }
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        tri(a, b, c);
        tri(a, c, d);
    }
};

// Rings of a surface of revolution about y: each ring is (radius, y). Caps close the
// first and last ring when their radius is not zero.
MeshData revolve(const std::vector<std::pair<float, float>>& rings, int segments) {
    Builder b;
    std::vector<uint32_t> start;
    for (auto [r, y] : rings) {
        start.push_back(static_cast<uint32_t>(b.m.positions.size() / 3));
        for (int s = 0; s < segments; ++s) {
            const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
            b.vertex({r * std::cos(a), y, r * std::sin(a)});
        }
    }
    const auto seg = static_cast<uint32_t>(segments);
    for (size_t i = 0; i + 1 < rings.size(); ++i) {
        for (uint32_t s = 0; s < seg; ++s) {
            const uint32_t n = (s + 1) % seg;
            b.quad(start[i] + s, start[i + 1] + s, start[i + 1] + n, start[i] + n);
        }
    }
    // The first ring's cap faces down, the last one's up; both wound like the sides.
    auto cap = [&](size_t ring, bool up) {
        if (rings[ring].first <= 1e-4f) return;
        const uint32_t c = b.vertex({0, rings[ring].second, 0});
        for (uint32_t s = 0; s < seg; ++s) {
            const uint32_t n = (s + 1) % seg;
            if (up) b.tri(c, start[ring] + n, start[ring] + s);
            else b.tri(c, start[ring] + s, start[ring] + n);
        }
    };
    cap(0, false);
    cap(rings.size() - 1, true);
    return std::move(b.m);
}

MeshData box() {
    Builder b;
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) b.vertex({x ? 0.5f : -0.5f, y ? 0.5f : -0.5f, z ? 0.5f : -0.5f});
    // corner index = x + 2y + 4z
    b.quad(0, 2, 3, 1);  // z-
    b.quad(4, 5, 7, 6);  // z+
    b.quad(0, 1, 5, 4);  // y-
    b.quad(2, 6, 7, 3);  // y+
    b.quad(0, 4, 6, 2);  // x-
    b.quad(1, 3, 7, 5);  // x+
    return std::move(b.m);
}

}  // namespace

const std::vector<std::string>& primitiveKindNames() {
    static const std::vector<std::string> names{"Box", "Cylinder", "Sphere", "Capsule", "Cone", "Plane"};
    return names;
}

MeshData buildPrimitive(PrimitiveKind kind) {
    switch (kind) {
        case PrimitiveKind::Box: return box();
        case PrimitiveKind::Cylinder: return revolve({{0.5f, -0.5f}, {0.5f, 0.5f}}, kSegments);
        case PrimitiveKind::Cone: return revolve({{0.5f, -0.5f}, {0.0f, 0.5f}}, kSegments);
        case PrimitiveKind::Sphere: {
            std::vector<std::pair<float, float>> rings;
            const int stacks = 6;
            for (int i = 0; i <= stacks; ++i) {
                const float a = kPi * static_cast<float>(i) / stacks - kPi * 0.5f;
                rings.emplace_back(0.5f * std::cos(a), 0.5f * std::sin(a));
            }
            return revolve(rings, kSegments);
        }
        case PrimitiveKind::Capsule: {
            // At size (0.5, 1, 0.5) this is a round capsule of radius 0.25 and height 1.
            std::vector<std::pair<float, float>> rings;
            const int half = 2;
            for (int i = 0; i <= half; ++i) {
                const float a = kPi * 0.5f * static_cast<float>(i) / half - kPi * 0.5f;
                rings.emplace_back(0.5f * std::cos(a), -0.25f + 0.25f * std::sin(a));
            }
            for (int i = 0; i <= half; ++i) {
                const float a = kPi * 0.5f * static_cast<float>(i) / half;
                rings.emplace_back(0.5f * std::cos(a), 0.25f + 0.25f * std::sin(a));
            }
            return revolve(rings, kSegments);
        }
        case PrimitiveKind::Plane: {
            Builder b;
            b.quad(b.vertex({-0.5f, 0, -0.5f}), b.vertex({-0.5f, 0, 0.5f}), b.vertex({0.5f, 0, 0.5f}),
                   b.vertex({0.5f, 0, -0.5f}));
            return std::move(b.m);
        }
    }
    return box();
}

Vec3 primitiveHalfExtents(PrimitiveKind kind, Vec3 size) noexcept {
    Vec3 h{std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f, std::fabs(size.z) * 0.5f};
    if (kind == PrimitiveKind::Plane) h.y = 0.0f;
    return h;
}

Bounds transformBounds(const Mat4& model, Vec3 half) noexcept { return transformBounds(model, Bounds{-half, half}); }

Bounds transformBounds(const Mat4& model, const Bounds& local) noexcept {
    const Vec3 c = model.transformPoint(local.center());
    const Vec3 half = local.extents();
    // Extent of a transformed box along each world axis: sum of |column| * half.
    Vec3 e{};
    const float hs[3] = {half.x, half.y, half.z};
    for (int col = 0; col < 3; ++col) {
        e.x += std::fabs(model.at(0, col)) * hs[col];
        e.y += std::fabs(model.at(1, col)) * hs[col];
        e.z += std::fabs(model.at(2, col)) * hs[col];
    }
    return {c - e, c + e};
}

bool boundsInView(const Mat4& vp, const Bounds& b) noexcept {
    int outside[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        const float p[3] = {(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
        float clip[4];
        for (int r = 0; r < 4; ++r)
            clip[r] = vp.at(r, 0) * p[0] + vp.at(r, 1) * p[1] + vp.at(r, 2) * p[2] + vp.at(r, 3);
        const float w = clip[3];
        if (clip[0] < -w) ++outside[0];
        if (clip[0] > w) ++outside[1];
        if (clip[1] < -w) ++outside[2];
        if (clip[1] > w) ++outside[3];
        if (clip[2] < -w) ++outside[4];
        if (clip[2] > w) ++outside[5];
    }
    for (int k : outside)
        if (k == 8) return false;
    return true;
}

}  // namespace convoy
