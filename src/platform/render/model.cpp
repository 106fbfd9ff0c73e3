// Models from binary glTF (model.h): tinygltf parses the file; every accessor this reads is
// checked against its buffer before a byte of it is read, so a damaged file is one error
// line, never a crash. Needs tinygltf (compiled in tinygltf_impl.cpp) and the run's assets
// folder; the library keeps every model read, and every path that failed, for the run.
//
// Index (search for "--- NAME"):
//   limits and names        the bounds on hostile files, names of glTF types for messages
//   accessors               one accessor's elements, checked against its buffer
//   the reader              nodes, primitives, colours, welding, the finished mesh
//   the library             every model read and every path that failed, for the run
//   reading and looking up  bytes, files, the library by path, a path's problem
#include "platform/render/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <unordered_map>

#include <tiny_gltf.h>

#include "platform/app/hooks.h"
#include "platform/core/log.h"
#include "platform/core/text.h"

namespace convoy {

namespace fs = std::filesystem;

namespace {

// --- limits and names ------------------------------------------------------------------------

// Bounds that keep hostile files from exhausting memory.
constexpr uintmax_t kMaxFileBytes = 64u << 20;
constexpr size_t kMaxVertices = 1u << 20;
constexpr int kMaxNodeDepth = 64;

// Textures are not drawn: images are neither decoded nor kept.
bool skipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
    return true;
}

// tinygltf's messages may run over several lines; the first says what went wrong.
std::string firstLine(const std::string& s) {
    const size_t end = s.find('\n');
    return excerpt(end == std::string::npos ? s : s.substr(0, end), 160);
}

const char* typeName(int type) {
    switch (type) {
        case TINYGLTF_TYPE_SCALAR: return "SCALAR";
        case TINYGLTF_TYPE_VEC2: return "VEC2";
        case TINYGLTF_TYPE_VEC3: return "VEC3";
        case TINYGLTF_TYPE_VEC4: return "VEC4";
        case TINYGLTF_TYPE_MAT2: return "MAT2";
        case TINYGLTF_TYPE_MAT3: return "MAT3";
        case TINYGLTF_TYPE_MAT4: return "MAT4";
        default: return "an unknown type";
    }
}

const char* componentName(int c) {
    switch (c) {
        case TINYGLTF_COMPONENT_TYPE_BYTE: return "byte";
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return "unsigned byte";
        case TINYGLTF_COMPONENT_TYPE_SHORT: return "short";
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return "unsigned short";
        case TINYGLTF_COMPONENT_TYPE_INT: return "int";
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return "unsigned int";
        case TINYGLTF_COMPONENT_TYPE_FLOAT: return "float";
        default: return "an unknown component type";
    }
}

// --- accessors -------------------------------------------------------------------------------

// One accessor's elements, checked to lie inside its buffer.
struct View {
    const uint8_t* data = nullptr;
    size_t count = 0, stride = 0;
    int componentType = 0, components = 0;
    bool normalized = false;

    float component(size_t element, int c) const {
        const uint8_t* p = data + element * stride;
        switch (componentType) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float f;
                std::memcpy(&f, p + 4 * c, 4);
                return f;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return static_cast<float>(p[c]) / 255.0f;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t u;
                std::memcpy(&u, p + 2 * c, 2);
                return static_cast<float>(u) / 65535.0f;
            }
            default: return 0.0f;
        }
    }
    uint32_t index(size_t element) const {
        const uint8_t* p = data + element * stride;
        switch (componentType) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[0];
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t u;
                std::memcpy(&u, p, 2);
                return u;
            }
            default: {
                uint32_t u;
                std::memcpy(&u, p, 4);
                return u;
            }
        }
    }
};

// --- the reader ------------------------------------------------------------------------------

class Reader {
public:
    Reader(const tinygltf::Model& gltf, Model& out) : gltf_(gltf), out_(out) {}

    // Empty when the whole default scene was read.
    std::string read() {
        if (gltf_.scenes.empty()) return "no scene";
        const int scene = gltf_.defaultScene >= 0 ? gltf_.defaultScene : 0;
        if (scene >= static_cast<int>(gltf_.scenes.size()))
            return "default scene " + std::to_string(scene) + " missing";
        for (const int n : gltf_.scenes[size_t(scene)].nodes)
            if (!node(n, Mat4::identity(), 0)) return problem_;
        if (out_.mesh.indices.empty()) return "no triangles in the default scene";
        finish();
        return {};
    }

private:
    bool fail(std::string why) {
        problem_ = std::move(why);
        return false;
    }

    bool node(int n, const Mat4& parent, int depth) {
        if (n < 0 || n >= static_cast<int>(gltf_.nodes.size())) return fail("node " + std::to_string(n) + " missing");
        if (depth > kMaxNodeDepth) return fail("nodes nested deeper than " + std::to_string(kMaxNodeDepth));
        const tinygltf::Node& nd = gltf_.nodes[size_t(n)];
        const Mat4 world = parent * local(nd);
        if (nd.mesh >= 0) {
            if (nd.mesh >= static_cast<int>(gltf_.meshes.size()))
                return fail("node " + std::to_string(n) + ": mesh " + std::to_string(nd.mesh) + " missing");
            const auto& prims = gltf_.meshes[size_t(nd.mesh)].primitives;
            for (size_t p = 0; p < prims.size(); ++p) {
                where_ = "mesh " + std::to_string(nd.mesh) + " primitive " + std::to_string(p);
                if (!primitive(prims[p], world)) return false;
            }
        }
        for (const int c : nd.children)
            if (!node(c, world, depth + 1)) return false;
        return true;
    }

    static Mat4 local(const tinygltf::Node& nd) {
        Mat4 m;
        if (nd.matrix.size() == 16) {
            for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(nd.matrix[size_t(i)]);
            return m;
        }
        Vec3 t{}, s{1, 1, 1};
        Quat r = Quat::identity();
        if (nd.translation.size() == 3)
            t = {float(nd.translation[0]), float(nd.translation[1]), float(nd.translation[2])};
        if (nd.rotation.size() == 4)
            r = Quat{float(nd.rotation[0]), float(nd.rotation[1]), float(nd.rotation[2]), float(nd.rotation[3])};
        if (nd.scale.size() == 3) s = {float(nd.scale[0]), float(nd.scale[1]), float(nd.scale[2])};
        return Mat4::trs(t, r, s);
    }

    // The accessor's elements, or a reason in problem_: its type and component types must be
    // among those given, and every element must lie inside its buffer view and buffer.
    bool view(int accessor, const char* what, std::initializer_list<int> types, std::initializer_list<int> comps,
              View& v) {
        const std::string label = where_ + ": " + what;
        if (accessor < 0 || accessor >= static_cast<int>(gltf_.accessors.size()))
            return fail(label + ": accessor " + std::to_string(accessor) + " missing");
        const tinygltf::Accessor& a = gltf_.accessors[size_t(accessor)];
        std::string wanted;
        for (int t : types) wanted += std::string(wanted.empty() ? "" : " or ") + typeName(t);
        if (std::find(types.begin(), types.end(), a.type) == types.end())
            return fail(label + " must be " + wanted + ", got " + typeName(a.type));
        std::string wantedComp;
        for (int c : comps) wantedComp += std::string(wantedComp.empty() ? "" : " or ") + componentName(c);
        if (std::find(comps.begin(), comps.end(), a.componentType) == comps.end())
            return fail(label + " must hold " + wantedComp + ", got " + componentName(a.componentType));
        if (a.sparse.isSparse) return fail(label + ": sparse accessors are not supported");
        if (a.bufferView < 0 || a.bufferView >= static_cast<int>(gltf_.bufferViews.size()))
            return fail(label + ": buffer view " + std::to_string(a.bufferView) + " missing");
        const tinygltf::BufferView& bv = gltf_.bufferViews[size_t(a.bufferView)];
        if (bv.buffer < 0 || bv.buffer >= static_cast<int>(gltf_.buffers.size()))
            return fail(label + ": buffer " + std::to_string(bv.buffer) + " missing");
        const std::vector<unsigned char>& buf = gltf_.buffers[size_t(bv.buffer)].data;
        const size_t elem = size_t(tinygltf::GetComponentSizeInBytes(uint32_t(a.componentType))) *
                            size_t(tinygltf::GetNumComponentsInType(uint32_t(a.type)));
        const size_t stride = bv.byteStride ? bv.byteStride : elem;
        if (stride < elem || stride > 252)
            return fail(label + ": byte stride " + std::to_string(stride) + " outside " + std::to_string(elem) +
                        "..252");
        if (bv.byteOffset > buf.size() || bv.byteLength > buf.size() - bv.byteOffset)
            return fail(label + ": buffer view runs past its buffer");
        if (a.count > kMaxVertices * 3) return fail(label + ": " + std::to_string(a.count) + " elements, too many");
        if (a.count > 0) {
            // In this order, so no sum can wrap round.
            if (a.byteOffset > bv.byteLength || (a.count - 1) * stride + elem > bv.byteLength - a.byteOffset)
                return fail(label + ": " + std::to_string(a.count) + " elements run past the buffer view");
        }
        v.data = buf.data() + bv.byteOffset + a.byteOffset;
        v.count = a.count;
        v.stride = stride;
        v.componentType = a.componentType;
        v.components = tinygltf::GetNumComponentsInType(uint32_t(a.type));
        v.normalized = a.normalized;
        return true;
    }

    bool primitive(const tinygltf::Primitive& p, const Mat4& world) {
        if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1)
            return fail(where_ + ": mode " + std::to_string(p.mode) + ", only triangles are drawn");
        const auto pos = p.attributes.find("POSITION");
        if (pos == p.attributes.end()) return fail(where_ + ": no POSITION");
        View positions;
        if (!view(pos->second, "POSITION", {TINYGLTF_TYPE_VEC3}, {TINYGLTF_COMPONENT_TYPE_FLOAT}, positions))
            return false;
        const size_t base = out_.mesh.positions.size() / 3;
        if (base + positions.count > kMaxVertices)
            return fail(where_ + ": more than " + std::to_string(kMaxVertices) + " vertices in the model");
        View colours;
        const auto col = p.attributes.find("COLOR_0");
        if (col != p.attributes.end()) {
            if (!view(col->second, "COLOR_0", {TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4},
                      {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                       TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                      colours))
                return false;
            if (colours.count != positions.count)
                return fail(where_ + ": COLOR_0 has " + std::to_string(colours.count) + " elements for " +
                            std::to_string(positions.count) + " positions");
        }
        float baseColour[4] = {1, 1, 1, 1};
        bool tinted = false;
        if (!material(p.material, baseColour, tinted)) return false;
        for (size_t i = 0; i < positions.count; ++i) {
            const Vec3 g = world.transformPoint(
                {positions.component(i, 0), positions.component(i, 1), positions.component(i, 2)});
            if (!std::isfinite(g.x) || !std::isfinite(g.y) || !std::isfinite(g.z))
                return fail(where_ + ": POSITION " + std::to_string(i) + " is not a finite number");
            // glTF's x points left, ours right.
            out_.mesh.positions.insert(out_.mesh.positions.end(), {-g.x, g.y, g.z});
            float c[3] = {baseColour[0], baseColour[1], baseColour[2]};
            if (colours.count)
                for (int k = 0; k < 3; ++k) c[k] *= std::clamp(colours.component(i, k), 0.0f, 1.0f);
            out_.mesh.colors.push_back(packColour(c, tinted));
        }
        std::vector<uint32_t> tri;
        if (!triangles(p.indices, positions.count, tri)) return false;
        // Mirroring x turns the winding round; swapping two corners turns it back.
        for (size_t i = 0; i < tri.size(); i += 3)
            out_.mesh.indices.insert(out_.mesh.indices.end(), {uint32_t(base) + tri[i], uint32_t(base) + tri[i + 2],
                                                               uint32_t(base) + tri[i + 1]});
        return true;
    }

    // A primitive's material (none: -1): its base colour, whether the renderer's colour paints it
    // too, and whether it draws both sides of the model.
    bool material(int index, float baseColour[4], bool& tinted) {
        if (index < 0) return true;
        if (index >= static_cast<int>(gltf_.materials.size()))
            return fail(where_ + ": material " + std::to_string(index) + " missing");
        const tinygltf::Material& m = gltf_.materials[size_t(index)];
        const auto& f = m.pbrMetallicRoughness.baseColorFactor;
        for (size_t i = 0; i < 4 && i < f.size(); ++i) baseColour[i] = static_cast<float>(f[i]);
        tinted = m.name == "Tint" || m.name.rfind("Tint.", 0) == 0;
        if (m.doubleSided) out_.doubleSided = true;
        return true;
    }

    // A primitive's corners, three a triangle, numbered from its first vertex: its index
    // accessor's (none: -1), else its vertices in order.
    bool triangles(int indices, size_t vertices, std::vector<uint32_t>& tri) {
        if (indices >= 0) {
            View idx;
            if (!view(indices, "indices", {TINYGLTF_TYPE_SCALAR},
                      {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                       TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
                      idx))
                return false;
            tri.reserve(idx.count);
            for (size_t i = 0; i < idx.count; ++i) {
                const uint32_t k = idx.index(i);
                if (k >= vertices)
                    return fail(where_ + ": index " + std::to_string(k) + " past the " + std::to_string(vertices) +
                                " vertices");
                tri.push_back(k);
            }
        } else {
            for (size_t i = 0; i < vertices; ++i) tri.push_back(static_cast<uint32_t>(i));
        }
        if (tri.size() % 3 != 0)
            return fail(where_ + ": " + std::to_string(tri.size()) + " indices, not whole triangles");
        return true;
    }

    static uint32_t packColour(const float c[3], bool tinted) {
        auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        return byte(c[0]) | byte(c[1]) << 8 | byte(c[2]) << 16 | (tinted ? 255u : 0u) << 24;
    }

    // Corners of one colour at one place become one vertex: the faces' own normals are not
    // drawn (the shading takes each triangle's from its surface), and a software rasteriser
    // pays for every vertex.
    void weld() {
        MeshData& m = out_.mesh;
        struct Key {
            uint32_t x, y, z, c;
            bool operator==(const Key&) const = default;
        };
        struct Hash {
            size_t operator()(const Key& k) const noexcept {
                return std::hash<uint64_t>()((uint64_t(k.x) * 73856093u) ^ (uint64_t(k.y) * 19349663u) ^
                                             (uint64_t(k.z) * 83492791u) ^ (uint64_t(k.c) << 32));
            }
        };
        std::unordered_map<Key, uint32_t, Hash> seen;
        std::vector<uint32_t> remap(m.colors.size());
        MeshData out;
        for (size_t i = 0; i < m.colors.size(); ++i) {
            Key k{};
            std::memcpy(&k.x, &m.positions[i * 3], 4);
            std::memcpy(&k.y, &m.positions[i * 3 + 1], 4);
            std::memcpy(&k.z, &m.positions[i * 3 + 2], 4);
            k.c = m.colors[i];
            auto [it, added] = seen.emplace(k, static_cast<uint32_t>(out.colors.size()));
            if (added) {
                out.positions.insert(out.positions.end(), &m.positions[i * 3], &m.positions[i * 3] + 3);
                out.colors.push_back(m.colors[i]);
            }
            remap[i] = it->second;
        }
        out.indices.reserve(m.indices.size());
        for (const uint32_t i : m.indices) out.indices.push_back(remap[i]);
        m = std::move(out);
    }

    void finish() {
        weld();
        Vec3 lo{kInfinity, kInfinity, kInfinity}, hi{-kInfinity, -kInfinity, -kInfinity};
        const auto& p = out_.mesh.positions;
        for (size_t i = 0; i + 2 < p.size(); i += 3) {
            lo = {std::min(lo.x, p[i]), std::min(lo.y, p[i + 1]), std::min(lo.z, p[i + 2])};
            hi = {std::max(hi.x, p[i]), std::max(hi.y, p[i + 1]), std::max(hi.z, p[i + 2])};
        }
        out_.bounds = {lo, hi};
    }

    const tinygltf::Model& gltf_;
    Model& out_;
    std::string where_;
    std::string problem_;
};

// --- the library -----------------------------------------------------------------------------

struct Library {
    std::mutex mutex;
    std::vector<std::unique_ptr<Model>> models;
    std::unordered_map<std::string, const Model*> byFile;
    std::unordered_map<std::string, std::string> failed;  // file -> its error line
};

Library& library() {
    static Library lib;
    return lib;
}

fs::path runAssets() {
    const fs::path& assets = app::runInfo().assets;
    return assets.empty() ? fs::path("assets") : assets;
}

}  // namespace

// --- reading and looking up ------------------------------------------------------------------

std::unique_ptr<Model> readModelBytes(const std::vector<uint8_t>& bytes, const std::string& label, std::string& error) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "glTF", 4) != 0) {
        error = label + ": not a binary glTF file (no \"glTF\" header)";
        return nullptr;
    }
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&skipImage, nullptr);
    tinygltf::Model gltf;
    std::string err, warn;
    bool ok = false;
    try {
        ok = loader.LoadBinaryFromMemory(&gltf, &err, &warn, bytes.data(), static_cast<unsigned>(bytes.size()), "");
    } catch (const std::exception& e) {
        err = e.what();
    }
    if (!ok) {
        error = label + ": " + (err.empty() ? std::string("not readable as glTF") : firstLine(err));
        return nullptr;
    }
    auto model = std::make_unique<Model>();
    Reader reader(gltf, *model);
    if (std::string why = reader.read(); !why.empty()) {
        error = label + ": " + why;
        return nullptr;
    }
    return model;
}

std::unique_ptr<Model> readModelFile(const fs::path& file, std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        error = file.string() + ": no such model file";
        return nullptr;
    }
    const uintmax_t size = fs::file_size(file, ec);
    if (ec || size > kMaxFileBytes) {
        error = file.string() + (ec ? ": cannot read its size" : ": larger than 64 MiB");
        return nullptr;
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        error = file.string() + ": cannot be read";
        return nullptr;
    }
    return readModelBytes(bytes, file.string(), error);
}

fs::path modelFile(const fs::path& assets, const std::string& path) { return assets / fs::path(path); }

const Model* libraryModel(const std::string& path, std::string* error) {
    const std::string file = modelFile(runAssets(), path).lexically_normal().string();
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (auto it = lib.byFile.find(file); it != lib.byFile.end()) return it->second;
    if (auto it = lib.failed.find(file); it != lib.failed.end()) {
        if (error) *error = it->second;
        return nullptr;
    }
    std::string why;
    std::unique_ptr<Model> m = readModelFile(file, why);
    if (!m) {
        log::error(why);
        lib.failed.emplace(file, why);
        if (error) *error = why;
        return nullptr;
    }
    m->id = static_cast<int>(lib.models.size());
    lib.models.push_back(std::move(m));
    return lib.byFile[file] = lib.models.back().get();
}

std::string modelPathProblem(const fs::path& assets, const std::string& path) {
    if (path.empty()) return {};
    std::string error;
    if (readModelFile(modelFile(assets, path), error)) return {};
    return error;
}

}  // namespace convoy
