#pragma once
// Low-poly primitive meshes. Each kind is one unit mesh centred on the origin; a
// renderer's size scales it, so every renderer of a kind shares one instanced draw.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/math.h"

namespace convoy {

enum class PrimitiveKind : int32_t { Box, Cylinder, Sphere, Capsule, Cone, Plane };
inline constexpr int kPrimitiveKindCount = 6;

// Names as written in data, in enum order.
const std::vector<std::string>& primitiveKindNames();

struct MeshData {
    std::vector<float> positions;   // x, y, z per vertex
    std::vector<uint32_t> indices;  // triangles
    // Per vertex RGBA8 (r in the low byte): the vertex's own colour, and in alpha how much the
    // renderer's colour paints it (255 fully, 0 not at all). Empty: white and fully painted,
    // as a primitive is.
    std::vector<uint32_t> colors;
};

// The unit mesh of a kind: box, sphere, cylinder, cone and capsule fill the cube
// -0.5..0.5 (cylinder, cone and capsule stand along y); the plane is the 1x1 square
// at y = 0 facing up. Triangles wind counter-clockwise about their outward normal.
MeshData buildPrimitive(PrimitiveKind kind);

// Half extents of the unit mesh scaled by size (the plane has no thickness).
Vec3 primitiveHalfExtents(PrimitiveKind kind, Vec3 size) noexcept;

struct Bounds {
    Vec3 min{};
    Vec3 max{};
    Vec3 center() const noexcept { return (min + max) * 0.5f; }
    Vec3 extents() const noexcept { return (max - min) * 0.5f; }
};

// World-space axis-aligned box around the box of half extents `half` placed by `model`.
Bounds transformBounds(const Mat4& model, Vec3 half) noexcept;
// The same around a box anywhere in the model's space.
Bounds transformBounds(const Mat4& model, const Bounds& local) noexcept;

// True when any part of the box may be inside the view of viewProj (clip-space test on
// the eight corners: outside only when all lie beyond the same plane).
bool boundsInView(const Mat4& viewProj, const Bounds& b) noexcept;

}  // namespace convoy
