// The 3D renderer's frame. Needs an OpenGL 3.3 core or ES 3.0 context (gpu.h) for drawing;
// everything else (particles, trails, "became visible") runs without one.
//
// How: draw() is a list of passes. The shadow map's box is fitted around the ground the camera
// sees; mesh instances are gathered by primitive kind into two streams (what the light's box
// holds, what the camera sees) and drawn instanced, first into the shadow map and then lit and
// fogged into the frame target; trails and particles are built as blended triangles on the CPU
// each frame. The lit pass draws small things front to back and the big ones (ground, roads)
// after them, and looks the shadow map up on the big ones only inside the screen area where a
// caster's shadow may fall (marked in the stencil): on a software rasteriser the lookup is
// most of a pixel's cost. Data: the registered components by handle in RenderSystem; the GPU objects and
// the per-frame vertex and instance arrays (reused, never shrunk) in RenderSystem::Gpu.
#include "platform/render/render_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/render/gpu.h"
#include "platform/render/pixel_ratio.h"
#include "platform/store/store.h"

namespace convoy {

namespace {

const char* kLitVertex = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aM0;
layout(location = 2) in vec4 aM1;
layout(location = 3) in vec4 aM2;
layout(location = 4) in vec4 aM3;
layout(location = 5) in vec4 aColor;
layout(location = 6) in vec4 aVertexColor;  // the mesh's own colour; alpha: how much aColor paints it
uniform mat4 uViewProj;
uniform mat4 uLightVP;
out vec3 vWorld;
out vec4 vColor;
out vec3 vShadow;
void main() {
    vec4 w = mat4(aM0, aM1, aM2, aM3) * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vColor = vec4(aVertexColor.rgb * mix(vec3(1.0), aColor.rgb, aVertexColor.a), aColor.a);
    // The light's box is orthographic (w stays 1), so its coordinates interpolate as they are.
    vShadow = (uLightVP * w).xyz * 0.5 + 0.5;
    gl_Position = uViewProj * w;
}
)";

// Built twice: with RECEIVE_SHADOWS 1 it looks the shadow map up, with 0 it does not (where no
// shadow can fall; the lookup is most of a pixel's cost on a software rasteriser).
const char* kLitFragment = R"(in vec3 vWorld;
in vec4 vColor;
in vec3 vShadow;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform vec3 uFogColor;
uniform vec3 uFog;  // start, end, on
#if RECEIVE_SHADOWS
uniform sampler2DShadow uShadow;
#endif
out vec4 fragColor;
void main() {
    // Faceted look: one normal per triangle, from the surface itself.
    vec3 n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
    vec3 toCam = uCamPos - vWorld;
    if (dot(n, toCam) < 0.0) n = -n;
    float ndl = max(dot(n, -uLightDir), 0.0);
    float lit = 1.0;
#if RECEIVE_SHADOWS
    if (ndl > 0.0) {
        vec3 p = vShadow;
        if (p.x > 0.0 && p.x < 1.0 && p.y > 0.0 && p.y < 1.0 && p.z < 1.0) {
            float bias = mix(0.0035, 0.0008, ndl);
            // One compare with linear filtering: the hardware's 2x2 blend softens the edge.
            lit = texture(uShadow, vec3(p.xy, p.z - bias));
        }
    }
#endif
    // A little sky light from above keeps shaded sides readable.
    float sky = 0.75 + 0.25 * n.y;
    vec3 c = vColor.rgb * (uAmbient * sky + uLightColor * ndl * lit);
    if (uFog.z > 0.5) {
        float f = clamp((length(toCam) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
        c = mix(c, uFogColor, f);
    }
    fragColor = vec4(c, vColor.a);
}
)";

const char* kDepthVertex = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aM0;
layout(location = 2) in vec4 aM1;
layout(location = 3) in vec4 aM2;
layout(location = 4) in vec4 aM3;
uniform mat4 uLightVP;
void main() { gl_Position = uLightVP * (mat4(aM0, aM1, aM2, aM3) * vec4(aPos, 1.0)); }
)";

const char* kDepthFragment = R"(void main() {}
)";

const char* kEffectVertex = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* kEffectFragment = R"(in vec2 vUv;
in vec4 vColor;
uniform float uRound;
out vec4 fragColor;
void main() {
    float a = vColor.a;
    if (uRound > 0.5) {
        float d = length(vUv * 2.0 - 1.0);
        if (d > 1.0) discard;
        a *= smoothstep(1.0, 0.6, d);
    }
    fragColor = vec4(vColor.rgb, a);
}
)";

constexpr int kShadowSize = 1024;
constexpr int kInstanceFloats = 20;  // mat4 + colour
constexpr int kEffectFloats = 9;     // position, uv, colour
constexpr int kVertexBytes = 16;     // position, then the vertex colour as four bytes
// Side in pixels of the screen tiles the shadow area is kept in.
constexpr int kAreaTile = 64;
// Clip-space w of the eye's plane used to cut what reaches behind it.
constexpr float kNearW = 1e-3f;
// Half the longest side of a thing drawn after the rest (ground, roads, walls): bigger than a car.
constexpr float kLargeHalfExtent = 4.0f;

Mat4 orthographic(float halfWidth, float halfHeight, float nearPlane, float farPlane) {
    Mat4 m;
    m.at(0, 0) = 1.0f / halfWidth;
    m.at(1, 1) = 1.0f / halfHeight;
    m.at(2, 2) = 2.0f / (farPlane - nearPlane);
    m.at(2, 3) = -(farPlane + nearPlane) / (farPlane - nearPlane);
    return m;
}

template <class T>
void compact(std::vector<Ref<T>>& list) {
    size_t keep = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        T* c = list[i].get();
        if (!c) continue;
        if (!c->isActiveAndEnabled()) {
            c->registered_ = false;
            continue;
        }
        list[keep++] = list[i];
    }
    list.resize(keep);
}

template <class T>
void addOnce(std::vector<Ref<T>>& list, T& c) {
    if (c.registered_) return;
    c.registered_ = true;
    list.push_back(Ref<T>(&c));
}

void pushEffectVertex(std::vector<float>& out, Vec3 p, float u, float v, Color c) {
    const float f[kEffectFloats] = {p.x, p.y, p.z, u, v, c.r, c.g, c.b, c.a};
    out.insert(out.end(), f, f + kEffectFloats);
}

}  // namespace

// What the passes of one frame share: the camera's view, the light, the fog and ambient light,
// and the shadow map's box.
struct RenderView {
    float aspect = 1;
    Mat4 viewProj;
    Vec3 camPos{};
    Vec3 lightDir{};
    Color lightColor{1, 1, 1, 1};  // times the light's intensity
    RenderSettings defaults;
    const RenderSettings* env = &defaults;
    bool shadows = false;
    Mat4 lightVP;
};

namespace {

// The frame's camera, light and settings (the first registered light and settings, else
// defaults).
void viewFrom(const Camera& cam, float aspect, const std::vector<Ref<DirectionalLight>>& lights,
              const std::vector<Ref<RenderSettings>>& settings, RenderView& v) {
    v.aspect = aspect;
    v.viewProj = cam.projectionMatrix(aspect) * cam.viewMatrix();
    v.camPos = cam.transform().position();
    DirectionalLight* light = nullptr;
    for (auto& r : lights)
        if ((light = r.get())) break;
    v.lightDir = light ? light->direction().normalized() : Vec3{0.3f, -1.0f, 0.4f}.normalized();
    if (v.lightDir.sqrLength() < 0.5f) v.lightDir = Vec3::down();
    const float intensity = light ? light->intensity : 1.0f;
    const Color lc = light ? light->color : Color{1, 1, 1, 1};
    v.lightColor = {lc.r * intensity, lc.g * intensity, lc.b * intensity, 1};
    for (auto& r : settings)
        if (const RenderSettings* rs = r.get()) {
            v.env = rs;
            break;
        }
    // Battery saver draws none (the player's quality setting).
    v.shadows = light && light->shadows && qualityDrawsShadows(settings::quality(Store::current()));
}

// The shadow map's box: fitted around the ground the camera sees, out to where the fog hides
// everything, and snapped to whole texels.
Mat4 fitShadowBox(const Camera& cam, const RenderView& v) {
    const Vec3 lightDir = v.lightDir;
    const Vec3 camPos = v.camPos;
    const Vec3 up = std::fabs(lightDir.y) > 0.95f ? Vec3::forward() : Vec3::up();
    const Mat4 lightView0 = Mat4::lookAt(Vec3{}, lightDir, up);
    // Shadows further than this are lost in the fog anyway.
    const float reach = std::min(cam.farClip, v.env->fog ? v.env->fogEnd : 80.0f);
    const float ty = std::tan(clamp(cam.fieldOfView, 1.0f, 179.0f) * 0.5f * kDeg2Rad);
    const float tx = ty * v.aspect;
    const Quat camRot = cam.transform().rotation();
    Vec3 lo{kInfinity, kInfinity, 0}, hi{-kInfinity, -kInfinity, 0};
    for (int i = 0; i < 4; ++i) {
        const Vec3 dir = camRot * Vec3{(i & 1) ? tx : -tx, (i & 2) ? ty : -ty, 1.0f};
        const float len = dir.length();
        float tEnd = reach / len;
        if (dir.y < 0 && camPos.y > 0) tEnd = std::min(tEnd, -camPos.y / dir.y);
        for (const float t : {cam.nearClip / len, tEnd}) {
            const Vec3 q = lightView0.transformPoint(camPos + dir * t);
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), 0};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), 0};
        }
    }
    // Room for what stands just outside the view and throws its shadow in.
    const float margin = 4.0f;
    const float halfW = std::max((hi.x - lo.x) * 0.5f + margin, 4.0f);
    const float halfH = std::max((hi.y - lo.y) * 0.5f + margin, 4.0f);
    Vec3 ls{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, 0};
    // Snap the box to whole shadow texels so edges do not crawl as the camera glides.
    const float texelX = 2.0f * halfW / kShadowSize, texelY = 2.0f * halfH / kShadowSize;
    ls.x = std::floor(ls.x / texelX) * texelX;
    ls.y = std::floor(ls.y / texelY) * texelY;
    // Back along the light to the box's middle at ground level, then far enough up it.
    Vec3 centre = lightView0.inverse().transformPoint(ls);
    if (std::fabs(lightDir.y) > 0.01f) centre = centre - lightDir * (centre.y / lightDir.y);
    const float back = 120.0f;
    const Mat4 lightView = Mat4::lookAt(centre - lightDir * back, centre, up);
    return orthographic(halfW, halfH, 0.0f, back * 2.0f) * lightView;
}

// Camera-facing (or ground-hugging) ribbons, two triangles per segment, fading from colour to
// end colour with age. Returns the points looked at.
int trailVertices(const std::vector<Ref<TrailRenderer>>& trails, Vec3 camPos, float now, std::vector<float>& out) {
    out.clear();
    int trailPoints = 0;
    for (auto& r : trails) {
        TrailRenderer* t = r.get();
        if (!t) continue;
        const auto& pts = t->points();
        const size_t n = pts.size();
        trailPoints += static_cast<int>(n);
        if (n < 2) continue;
        Vec3 prevL{}, prevR{};
        Color prevC{};
        for (size_t i = 0; i < n; ++i) {
            const Vec3 p = pts[i].position;
            const Vec3 along = (pts[i + 1 < n ? i + 1 : i].position - pts[i > 0 ? i - 1 : 0].position).normalized();
            Vec3 side = t->faceCamera ? cross(along, camPos - p).normalized() : cross(Vec3::up(), along).normalized();
            const float life = t->time > 0 ? clamp01((now - pts[i].time) / t->time) : 1.0f;
            const Color c = lerp(t->color, t->endColor, life);
            const Vec3 lift = t->faceCamera ? Vec3{} : Vec3{0, 0.03f, 0};
            const Vec3 L = p + lift - side * (t->width * 0.5f);
            const Vec3 R = p + lift + side * (t->width * 0.5f);
            if (i > 0) {
                pushEffectVertex(out, prevL, 0, 0, prevC);
                pushEffectVertex(out, prevR, 1, 0, prevC);
                pushEffectVertex(out, R, 1, 1, c);
                pushEffectVertex(out, prevL, 0, 0, prevC);
                pushEffectVertex(out, R, 1, 1, c);
                pushEffectVertex(out, L, 0, 1, c);
            }
            prevL = L;
            prevR = R;
            prevC = c;
        }
    }
    return trailPoints;
}

// One camera-facing square per particle, its colour and size going towards the system's end
// values with age. Returns the particles drawn.
int particleVertices(const std::vector<Ref<ParticleSystem>>& systems, Vec3 camRight, Vec3 camUp,
                     std::vector<float>& out) {
    out.clear();
    int particleCount = 0;
    for (auto& r : systems) {
        ParticleSystem* ps = r.get();
        if (!ps) continue;
        for (const Particle& p : ps->particles()) {
            const float life = clamp01(p.age / p.lifetime);
            Color c = lerp(p.color, ps->endColor, life);
            const float s = p.size * lerp(1.0f, ps->endSizeScale, life) * 0.5f;
            const Vec3 a = p.position - camRight * s - camUp * s;
            const Vec3 b = p.position + camRight * s - camUp * s;
            const Vec3 cc = p.position + camRight * s + camUp * s;
            const Vec3 d = p.position - camRight * s + camUp * s;
            pushEffectVertex(out, a, 0, 0, c);
            pushEffectVertex(out, b, 1, 0, c);
            pushEffectVertex(out, cc, 1, 1, c);
            pushEffectVertex(out, a, 0, 0, c);
            pushEffectVertex(out, cc, 1, 1, c);
            pushEffectVertex(out, d, 0, 1, c);
            ++particleCount;
        }
    }
    return particleCount;
}

}  // namespace

struct RenderSystem::Gpu {
    bool ok = false;
    // The lit program with the shadow lookup and without it.
    struct LitProgram {
        GLuint id = 0;
        GLint viewProj = -1, lightVP = -1, lightDir = -1, lightColor = -1, ambient = -1, camPos = -1, fogColor = -1,
              fog = -1, shadow = -1;
    } shadowed, plain;
    GLuint depth = 0, effect = 0;
    // One instance stream per pass: the shadow casters inside the light's box, and what
    // the camera sees. Each has its own buffer and vertex array over the shared mesh.
    struct Stream {
        GLuint vao = 0, buffer = 0;
        size_t capacity = 0;  // bytes
        GLsizei pointedAt = 0;  // the instance the vertex array's instance attributes start at
        std::vector<float> data;
        GLsizei count() const { return static_cast<GLsizei>(data.size() / kInstanceFloats); }
    };
    // The primitives' kinds first, in enum order, then one per model (at kPrimitiveKindCount +
    // its id), made when a model is first drawn.
    struct Kind {
        GLuint vbo = 0, ebo = 0;
        GLsizei indexCount = 0;
        bool cull = true;  // closed: the faces turned away may be left out
        Stream shadow, view;
    };
    std::vector<Kind> kinds;
    // The lit pass's order: what the camera sees, small things front to back by kind, then the
    // big ones (ground, roads, walls) smallest first, so most hidden pixels fail the depth test
    // before they are shaded. A run is a stretch of one kind's view stream drawn at once.
    struct ViewItem {
        float order;
        int kind;
        bool large;
        uint32_t slot;  // into viewScratch, kInstanceFloats each
    };
    struct Run {
        int kind;
        bool large;
        GLsizei first, count;
    };
    std::vector<float> viewScratch;
    std::vector<ViewItem> viewItems;
    std::vector<Run> runs;
    // Where on screen a shadow may fall on the big things: a rectangle around each caster's
    // box swept along the light down to the lowest big thing, marked in the stencil as
    // triangles in clip space (effect vertices). Outside it the big things skip the lookup.
    std::vector<Bounds> casters;
    // A mirrored instance turns its faces inside out; the frame then draws both sides.
    bool anyMirrored = false;
    std::vector<float> shadowAreaVerts;
    std::vector<uint8_t> areaTiles;  // 1 where the area reaches, row by row from the bottom
    bool shadowEverywhere = false;
    GLuint shadowFbo = 0, shadowTex = 0;
    GLuint effectVao = 0, effectVbo = 0;
    size_t effectCapacity = 0;
    std::vector<float> trailVerts, particleVerts;
    // Uniform locations.
    GLint depthLightVP = -1;
    GLint effectViewProj = -1, effectRound = -1;

    bool init() { return compilePrograms() && makeKindBuffers() && makeShadowTarget() && makeEffectBuffers(); }

    bool compilePrograms() {
        std::string error;
        const std::string withShadows = std::string("#define RECEIVE_SHADOWS 1\n") + kLitFragment;
        const std::string withoutShadows = std::string("#define RECEIVE_SHADOWS 0\n") + kLitFragment;
        shadowed.id = gpu::compileProgram(kLitVertex, withShadows.c_str(), &error);
        if (shadowed.id) plain.id = gpu::compileProgram(kLitVertex, withoutShadows.c_str(), &error);
        if (plain.id) depth = gpu::compileProgram(kDepthVertex, kDepthFragment, &error);
        if (depth) effect = gpu::compileProgram(kEffectVertex, kEffectFragment, &error);
        if (!effect) {
            log::error("renderer: ", error);
            return false;
        }
        for (LitProgram* p : {&shadowed, &plain}) {
            p->viewProj = glGetUniformLocation(p->id, "uViewProj");
            p->lightVP = glGetUniformLocation(p->id, "uLightVP");
            p->lightDir = glGetUniformLocation(p->id, "uLightDir");
            p->lightColor = glGetUniformLocation(p->id, "uLightColor");
            p->ambient = glGetUniformLocation(p->id, "uAmbient");
            p->camPos = glGetUniformLocation(p->id, "uCamPos");
            p->fogColor = glGetUniformLocation(p->id, "uFogColor");
            p->fog = glGetUniformLocation(p->id, "uFog");
            p->shadow = glGetUniformLocation(p->id, "uShadow");
        }
        depthLightVP = glGetUniformLocation(depth, "uLightVP");
        effectViewProj = glGetUniformLocation(effect, "uViewProj");
        effectRound = glGetUniformLocation(effect, "uRound");
        return true;
    }

    // The primitives' kinds; the models' come as they are first drawn (kindOf).
    bool makeKindBuffers() {
        kinds.resize(kPrimitiveKindCount);
        for (int k = 0; k < kPrimitiveKindCount; ++k) {
            makeKind(kinds[size_t(k)], buildPrimitive(static_cast<PrimitiveKind>(k)));
            kinds[size_t(k)].cull = k != static_cast<int>(PrimitiveKind::Plane);
        }
        return true;
    }

    // A kind's mesh, and a vertex array per pass over the mesh and that pass's instance buffer.
    // A mesh with vertex colours (a model) has them after each position; one without (a
    // primitive) has positions only, and its vertex arrays read the attribute's constant white
    // (set in litPass), so the primitives' vertices cost what they did before models came.
    static void makeKind(Kind& kd, const MeshData& mesh) {
        const size_t vertices = mesh.positions.size() / 3;
        const bool coloured = !mesh.colors.empty();
        const size_t stride = coloured ? kVertexBytes : 3 * sizeof(float);
        std::vector<uint8_t> packed(vertices * stride);
        for (size_t i = 0; i < vertices; ++i) {
            std::memcpy(&packed[i * stride], &mesh.positions[i * 3], 3 * sizeof(float));
            if (!coloured) continue;
            const uint32_t c = i < mesh.colors.size() ? mesh.colors[i] : 0xFFFFFFFFu;
            for (int b = 0; b < 4; ++b) packed[i * stride + 12 + size_t(b)] = static_cast<uint8_t>(c >> (8 * b));
        }
        glGenBuffers(1, &kd.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, kd.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(packed.size()), packed.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &kd.ebo);
        kd.indexCount = static_cast<GLsizei>(mesh.indices.size());
        for (Stream* st : {&kd.shadow, &kd.view}) {
            glGenVertexArrays(1, &st->vao);
            glBindVertexArray(st->vao);
            glBindBuffer(GL_ARRAY_BUFFER, kd.vbo);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), nullptr);
            if (coloured) {
                glEnableVertexAttribArray(6);
                glVertexAttribPointer(6, 4, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(stride),
                                      reinterpret_cast<void*>(12));
            }
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, kd.ebo);
            if (st == &kd.shadow)
                glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                             mesh.indices.data(), GL_STATIC_DRAW);
            glGenBuffers(1, &st->buffer);
            pointInstances(*st, 0);
            for (int a = 0; a < 5; ++a) {
                glEnableVertexAttribArray(static_cast<GLuint>(1 + a));
                glVertexAttribDivisor(static_cast<GLuint>(1 + a), 1);
            }
        }
        glBindVertexArray(0);
    }

    // The kind a renderer draws as: its model's, made on first use, else its primitive's.
    int kindOf(const MeshRenderer& m) {
        const Model* model = m.shownModel();
        if (!model) return static_cast<int>(m.kind);
        const size_t slot = size_t(kPrimitiveKindCount + model->id);
        if (slot >= kinds.size()) kinds.resize(slot + 1);
        Kind& kd = kinds[slot];
        if (!kd.vbo) {
            makeKind(kd, model->mesh);
            kd.cull = !model->doubleSided;
        }
        return static_cast<int>(slot);
    }

    // The stream's instance attributes (matrix columns, colour) from instance `first` on, in the
    // bound vertex array: how a run that does not start the stream is drawn without base
    // instances, which OpenGL ES lacks.
    static void pointInstances(Stream& st, GLsizei first) {
        glBindBuffer(GL_ARRAY_BUFFER, st.buffer);
        const uintptr_t base = static_cast<uintptr_t>(first) * kInstanceFloats * sizeof(float);
        for (int a = 0; a < 5; ++a)
            glVertexAttribPointer(static_cast<GLuint>(1 + a), 4, GL_FLOAT, GL_FALSE, kInstanceFloats * sizeof(float),
                                  reinterpret_cast<void*>(base + static_cast<uintptr_t>(a * 4 * sizeof(float))));
        st.pointedAt = first;
    }

    // The shadow map: a depth texture compared in the lookup, as a framebuffer's only target.
    bool makeShadowTarget() {
        glGenTextures(1, &shadowTex);
        glBindTexture(GL_TEXTURE_2D, shadowTex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!complete) {
            log::error("renderer: shadow framebuffer incomplete");
            return false;
        }
        return true;
    }

    // One stream buffer for trails and particles: position, uv, colour.
    bool makeEffectBuffers() {
        glGenVertexArrays(1, &effectVao);
        glBindVertexArray(effectVao);
        glGenBuffers(1, &effectVbo);
        glBindBuffer(GL_ARRAY_BUFFER, effectVbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kEffectFloats * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kEffectFloats * sizeof(float),
                              reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, kEffectFloats * sizeof(float),
                              reinterpret_cast<void*>(5 * sizeof(float)));
        glBindVertexArray(0);
        return true;
    }

    void destroy() {
        for (Kind& k : kinds) {
            if (!k.vbo) continue;
            for (Stream* st : {&k.shadow, &k.view}) {
                glDeleteVertexArrays(1, &st->vao);
                glDeleteBuffers(1, &st->buffer);
            }
            glDeleteBuffers(1, &k.vbo);
            glDeleteBuffers(1, &k.ebo);
        }
        glDeleteFramebuffers(1, &shadowFbo);
        glDeleteTextures(1, &shadowTex);
        glDeleteVertexArrays(1, &effectVao);
        glDeleteBuffers(1, &effectVbo);
        glDeleteProgram(shadowed.id);
        glDeleteProgram(plain.id);
        glDeleteProgram(depth);
        glDeleteProgram(effect);
    }

    // The bytes into the buffer, grown to twice what is needed when too small, orphaned first so
    // the driver need not wait for the last frame's draws.
    static void stream(GLuint buffer, size_t& capacity, const std::vector<float>& data) {
        const size_t bytes = data.size() * sizeof(float);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        if (bytes > capacity) capacity = bytes * 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data.data());
    }

    static void upload(Stream& st) {
        if (!st.data.empty()) stream(st.buffer, st.capacity, st.data);
    }

    void drawEffects(const std::vector<float>& verts, bool round) {
        if (verts.empty()) return;
        glBindVertexArray(effectVao);
        stream(effectVbo, effectCapacity, verts);
        glUniform1f(effectRound, round ? 1.0f : 0.0f);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size() / kEffectFloats));
        gpu::countDrawCall();
    }

    void shadowPass(const Mat4& lightVP);
    // Faces turned away left out for the closed kinds (all but the plane and double-sided models), unless mirrored
    // instances are about. The meshes wind counter-clockwise about their outward normals,
    // which the left-handed views show clockwise.
    void cullFor(int kind) const {
        if (anyMirrored || !kinds[size_t(kind)].cull) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glFrontFace(GL_CW);
        }
    }
    void markShadowArea(const RenderView& v, float floorY, gpu::Size fb);
    void litPass(const RenderView& v);
    void effectPass(const Mat4& viewProj);
};

RenderSystem::RenderSystem() = default;

RenderSystem::~RenderSystem() {
    if (gpu_ && gpu_->ok && gpu::gpuAvailable()) gpu_->destroy();
}

void RenderSystem::add(MeshRenderer& r) { addOnce(meshes_, r); listedAt_ = 0; }
void RenderSystem::add(Camera& c) { addOnce(cameras_, c); listedAt_ = 0; }
void RenderSystem::add(DirectionalLight& l) { addOnce(lights_, l); listedAt_ = 0; }
void RenderSystem::add(RenderSettings& s) { addOnce(settings_, s); listedAt_ = 0; }
void RenderSystem::add(ParticleSystem& p) { addOnce(particles_, p); listedAt_ = 0; }
void RenderSystem::wake(ParticleSystem& p) {
    if (!p.registered_ || p.busyListed_) return;
    p.busyListed_ = true;
    liveParticles_.push_back(&p);
}
void RenderSystem::add(TrailRenderer& t) { addOnce(trails_, t); listedAt_ = 0; }

void RenderSystem::relist() {
    compact(meshes_);
    unseen_.clear();
    for (auto& r : meshes_)
        if (MeshRenderer* m = r.get(); m && !m->seen_) unseen_.push_back(r);
    compact(cameras_);
    compact(lights_);
    compact(settings_);
    compact(particles_);
    compact(trails_);
    liveParticles_.clear();
    for (auto& r : particles_) {
        ParticleSystem* p = r.get();
        p->busyListed_ = p->isPlaying() || p->particleCount() > 0;
        if (p->busyListed_) liveParticles_.push_back(p);
    }
    liveTrails_.clear();
    for (auto& r : trails_) liveTrails_.push_back(r.get());
}

void RenderSystem::sceneUnloaded() {
    // Entries of the old scene read as missing now; drop them before the new scene registers.
    relist();
    listedAt_ = 0;
}

float RenderSystem::viewAspect() {
    const Vec2 s = Input::instance().screenSize();
    return (s.x > 0 && s.y > 0) ? s.x / s.y : 540.0f / 960.0f;
}

Camera* RenderSystem::currentCamera() {
    Camera* fallback = nullptr;
    for (auto& r : cameras_) {
        Camera* c = r.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        if (c->isMain) return c;
        if (!fallback) fallback = c;
    }
    return fallback;
}

void RenderSystem::simulate(float frameSeconds) {
    World& world = World::current();
    if (world.structureVersion() != listedAt_) {
        relist();
        listedAt_ = world.structureVersion();
    }

    const float now = static_cast<float>(world.timeExact());
    size_t busy = 0;
    for (size_t i = 0; i < liveParticles_.size(); ++i) {
        // Scattered over memory, the systems and then their particles are prefetched.
        if (i + 8 < liveParticles_.size()) prefetchObject(liveParticles_[i + 8]);
        if (i + 4 < liveParticles_.size()) liveParticles_[i + 4]->prefetchParticlesFor(frameSeconds);
        ParticleSystem* p = liveParticles_[i];
        p->simulate(frameSeconds);
        if (p->isPlaying() || p->particleCount() > 0) liveParticles_[busy++] = p;
        else p->busyListed_ = false;
    }
    liveParticles_.resize(busy);
    for (TrailRenderer* t : liveTrails_) t->simulate(now);

    Camera* cam = currentCamera();
    if (!cam) return;
    const Mat4 vp = cam->projectionMatrix(viewAspect()) * cam->viewMatrix();
    newlyVisible_.clear();
    // Only those never seen are looked at, in the order they came; the seen and the gone leave
    // the list for good (nothing is ever unseen again, a gone handle never comes back).
    size_t waiting = 0;
    for (size_t i = 0; i < unseen_.size(); ++i) {
        if (i + 8 < unseen_.size())
            if (MeshRenderer* ahead = unseen_[i + 8].get()) prefetchObject(ahead);
        const Ref<MeshRenderer> r = unseen_[i];
        MeshRenderer* m = r.get();
        if (!m || m->seen_) continue;
        if (boundsInView(vp, m->worldBounds())) {
            m->seen_ = true;
            newlyVisible_.push_back(r);
        } else {
            unseen_[waiting++] = r;
        }
    }
    unseen_.resize(waiting);
    for (auto& r : newlyVisible_) {
        MeshRenderer* m = r.get();
        if (!m) continue;
        GameObject& o = m->gameObject();
        // Hooks may add components; walk by index.
        for (size_t i = 0; i < o.components().size(); ++i) {
            Component& c = *o.components()[i];
            if (!c.isActiveAndEnabled()) continue;
            try {
                c.onBecameVisible();
            } catch (const std::exception& e) {
                log::error(c.typeInfo().name, ".onBecameVisible on \"", o.name(), "\": ", e.what());
            }
        }
    }
    newlyVisible_.clear();
}

void RenderSystem::present(float frameSeconds) {
    simulate(frameSeconds);
    if (gpu::gpuAvailable()) draw();
}

void RenderSystem::draw() {
    if (!gpu_) {
        gpu_ = std::make_unique<Gpu>();
        gpu_->ok = gpu_->init();
    }
    const int callsBefore = gpu::drawCallsThisFrame();
    // The frame target cleared to the camera's background.
    gpu::bindFrameTarget();
    const gpu::Size fb = gpu::framebufferSize();
    Camera* cam = currentCamera();
    const Color bg = cam ? cam->backgroundColor : Color{0.1f, 0.1f, 0.12f, 1.0f};
    glClearColor(bg.r, bg.g, bg.b, 1.0f);
    glClearDepthf(1.0f);
    glClearStencil(0);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    stats_ = {};
    if (!cam || !gpu_->ok || fb.width <= 0 || fb.height <= 0) return;
    Gpu& g = *gpu_;

    // Camera, light and fog.
    RenderView v;
    viewFrom(*cam, static_cast<float>(fb.width) / static_cast<float>(fb.height), lights_, settings_, v);
    // The shadow map's box, around the ground the camera sees.
    if (v.shadows) v.lightVP = fitShadowBox(*cam, v);
    // Instances by kind, each pass keeping only what it can see.
    stats_.meshInstances = gatherInstances(v);
    // Shadow casters into the shadow map.
    if (v.shadows) g.shadowPass(v.lightVP);
    // Lit meshes into the frame target.
    g.litPass(v);
    // Trails and particles: blended, depth-tested, not depth-written.
    stats_.trailPoints = trailVertices(trails_, v.camPos, static_cast<float>(World::current().timeExact()), g.trailVerts);
    stats_.particles = particleVertices(particles_, cam->transform().right(), cam->transform().up(), g.particleVerts);
    g.effectPass(v.viewProj);
    // The UI system draws on top afterwards (its own present order).

    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
    stats_.drawCalls = gpu::drawCallsThisFrame() - callsBefore;
}

int RenderSystem::gatherInstances(const RenderView& v) {
    Gpu& g = *gpu_;
    for (auto& k : g.kinds) {
        k.shadow.data.clear();
        k.view.data.clear();
    }
    g.viewScratch.clear();
    g.viewItems.clear();
    g.casters.clear();
    g.anyMirrored = false;
    float floorY = kInfinity;  // the lowest big thing's bottom
    for (auto& r : meshes_) {
        MeshRenderer* m = r.get();
        if (!m) continue;
        const Mat4 model = m->modelMatrix();
        const Bounds b = transformBounds(model, m->meshBounds());
        const int kind = g.kindOf(*m);
        const float colour[4] = {m->color.r, m->color.g, m->color.b, m->color.a};
        const float det = model.at(0, 0) * (model.at(1, 1) * model.at(2, 2) - model.at(1, 2) * model.at(2, 1)) -
                          model.at(0, 1) * (model.at(1, 0) * model.at(2, 2) - model.at(1, 2) * model.at(2, 0)) +
                          model.at(0, 2) * (model.at(1, 0) * model.at(2, 1) - model.at(1, 1) * model.at(2, 0));
        if (det < 0) g.anyMirrored = true;
        if (boundsInView(v.viewProj, b)) {
            const auto slot = static_cast<uint32_t>(g.viewItems.size());
            g.viewScratch.insert(g.viewScratch.end(), model.m, model.m + 16);
            g.viewScratch.insert(g.viewScratch.end(), colour, colour + 4);
            const Vec3 e = b.extents();
            // Big things are what others stand on or in front of; of two, the smaller one more
            // likely lies on the other (a road on the ground).
            const bool large = std::max(e.x, std::max(e.y, e.z)) > kLargeHalfExtent;
            const float order = large ? std::max(e.x * e.z, std::max(e.x * e.y, e.y * e.z))
                                      : (b.center() - v.camPos).sqrLength();
            g.viewItems.push_back({order, kind, large, slot});
            if (large) floorY = std::min(floorY, b.min.y);
        }
        if (v.shadows && m->castShadows && boundsInView(v.lightVP, b)) {
            Gpu::Stream& st = g.kinds[size_t(kind)].shadow;
            st.data.insert(st.data.end(), model.m, model.m + 16);
            st.data.insert(st.data.end(), colour, colour + 4);
            g.casters.push_back(b);
        }
    }
    g.shadowAreaVerts.clear();
    g.shadowEverywhere = false;
    if (v.shadows) g.markShadowArea(v, floorY, gpu::framebufferSize());
    std::sort(g.viewItems.begin(), g.viewItems.end(), [](const Gpu::ViewItem& a, const Gpu::ViewItem& b) {
        if (a.large != b.large) return b.large;
        if (!a.large && a.kind != b.kind) return a.kind < b.kind;
        if (a.order != b.order) return a.order < b.order;
        return a.slot < b.slot;
    });
    g.runs.clear();
    for (const Gpu::ViewItem& it : g.viewItems) {
        Gpu::Stream& st = g.kinds[size_t(it.kind)].view;
        const float* f = g.viewScratch.data() + size_t(it.slot) * kInstanceFloats;
        const GLsizei at = st.count();
        st.data.insert(st.data.end(), f, f + kInstanceFloats);
        // Small things make one run per kind; big ones one run per stretch of one kind.
        const Gpu::Run* last = g.runs.empty() ? nullptr : &g.runs.back();
        if (last && last->kind == it.kind && last->large == it.large && last->first + last->count == at)
            ++g.runs.back().count;
        else
            g.runs.push_back({it.kind, it.large, at, 1});
    }
    for (auto& k : g.kinds) {
        Gpu::upload(k.shadow);
        Gpu::upload(k.view);
    }
    return static_cast<int>(g.viewItems.size());
}

void RenderSystem::Gpu::markShadowArea(const RenderView& v, float floorY, gpu::Size fb) {
    // Light from below the horizon, or no big thing to fall on: nothing to leave out.
    if (v.lightDir.y > -0.05f || floorY == kInfinity || fb.width <= 0 || fb.height <= 0) {
        shadowEverywhere = floorY != kInfinity;
        return;
    }
    // Two shadow texels of room for the lookup's 2x2 blend and the depth offset, two pixels
    // on screen for rounding.
    const float texel = 2.0f / (std::fabs(v.lightVP.at(0, 0)) * kShadowSize);
    const Vec3 room{2 * texel, 2 * texel, 2 * texel};
    const float padX = 4.0f / static_cast<float>(fb.width), padY = 4.0f / static_cast<float>(fb.height);
    // The area is kept as tiles of the screen (the rasteriser's own size): many casters'
    // rectangles overlap, and marking each would cost more than it saves.
    const int tilesX = (fb.width + kAreaTile - 1) / kAreaTile, tilesY = (fb.height + kAreaTile - 1) / kAreaTile;
    areaTiles.assign(static_cast<size_t>(tilesX * tilesY), 0);
    for (const Bounds& c : casters) {
        const Bounds b{c.min - room, c.max + room};
        const Vec3 sweep = v.lightDir * ((b.max.y - floorY) / -v.lightDir.y);
        // The corners in clip space; the screen rectangle around those in front of the eye and
        // where the lines to those behind it cross just in front of it.
        float clip[16][4];
        int front = 0;
        for (int i = 0; i < 16; ++i) {
            Vec3 p{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
            if (i & 8) p = p + sweep;
            for (int r = 0; r < 4; ++r)
                clip[i][r] = v.viewProj.at(r, 0) * p.x + v.viewProj.at(r, 1) * p.y + v.viewProj.at(r, 2) * p.z +
                             v.viewProj.at(r, 3);
            if (clip[i][3] > kNearW) ++front;
        }
        if (front == 0) continue;  // all behind the eye
        float x0 = kInfinity, y0 = kInfinity, x1 = -kInfinity, y1 = -kInfinity;
        auto add = [&](float x, float y, float w) {
            x0 = std::min(x0, x / w);
            x1 = std::max(x1, x / w);
            y0 = std::min(y0, y / w);
            y1 = std::max(y1, y / w);
        };
        for (int i = 0; i < 16; ++i) {
            if (clip[i][3] <= kNearW) continue;
            add(clip[i][0], clip[i][1], clip[i][3]);
            for (int j = 0; j < 16 && front < 16; ++j) {
                if (clip[j][3] > kNearW) continue;
                const float t = (clip[i][3] - kNearW) / (clip[i][3] - clip[j][3]);
                add(clip[i][0] + (clip[j][0] - clip[i][0]) * t, clip[i][1] + (clip[j][1] - clip[i][1]) * t, kNearW);
            }
        }
        x0 = std::max(x0 - padX, -1.0f);
        y0 = std::max(y0 - padY, -1.0f);
        x1 = std::min(x1 + padX, 1.0f);
        y1 = std::min(y1 + padY, 1.0f);
        if (x0 >= x1 || y0 >= y1) continue;
        // The tiles the rectangle touches.
        const auto tile = [](float ndc, int pixels) {
            return static_cast<int>(std::floor((ndc * 0.5f + 0.5f) * static_cast<float>(pixels) / kAreaTile));
        };
        const int tx0 = std::max(tile(x0, fb.width), 0), tx1 = std::min(tile(x1, fb.width), tilesX - 1);
        const int ty0 = std::max(tile(y0, fb.height), 0), ty1 = std::min(tile(y1, fb.height), tilesY - 1);
        for (int ty = ty0; ty <= ty1; ++ty)
            for (int tx = tx0; tx <= tx1; ++tx) areaTiles[static_cast<size_t>(ty * tilesX + tx)] = 1;
    }
    // One quad per stretch of marked tiles in a row; nearly all marked, the whole screen.
    size_t marked = 0;
    for (const uint8_t t : areaTiles) marked += t;
    if (marked * 10 >= areaTiles.size() * 9) {
        shadowEverywhere = true;
        return;
    }
    const Color none{0, 0, 0, 0};
    const auto ndcX = [&](int t) { return std::min(2.0f * static_cast<float>(t * kAreaTile) / static_cast<float>(fb.width) - 1.0f, 1.0f); };
    const auto ndcY = [&](int t) { return std::min(2.0f * static_cast<float>(t * kAreaTile) / static_cast<float>(fb.height) - 1.0f, 1.0f); };
    for (int ty = 0; ty < tilesY; ++ty)
        for (int tx = 0; tx < tilesX;) {
            if (!areaTiles[static_cast<size_t>(ty * tilesX + tx)]) {
                ++tx;
                continue;
            }
            int end = tx;
            while (end < tilesX && areaTiles[static_cast<size_t>(ty * tilesX + end)]) ++end;
            const float qx0 = ndcX(tx), qx1 = ndcX(end), qy0 = ndcY(ty), qy1 = ndcY(ty + 1);
            pushEffectVertex(shadowAreaVerts, {qx0, qy0, 0}, 0, 0, none);
            pushEffectVertex(shadowAreaVerts, {qx1, qy0, 0}, 0, 0, none);
            pushEffectVertex(shadowAreaVerts, {qx1, qy1, 0}, 0, 0, none);
            pushEffectVertex(shadowAreaVerts, {qx0, qy0, 0}, 0, 0, none);
            pushEffectVertex(shadowAreaVerts, {qx1, qy1, 0}, 0, 0, none);
            pushEffectVertex(shadowAreaVerts, {qx0, qy1, 0}, 0, 0, none);
            tx = end;
        }
}

void RenderSystem::Gpu::shadowPass(const Mat4& lightVP) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, kShadowSize, kShadowSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(depth);
    glUniformMatrix4fv(depthLightVP, 1, GL_FALSE, lightVP.data());
    for (size_t kind = 0; kind < kinds.size(); ++kind) {
        Kind& k = kinds[kind];
        if (!k.shadow.count()) continue;
        cullFor(static_cast<int>(kind));
        glBindVertexArray(k.shadow.vao);
        glDrawElementsInstanced(GL_TRIANGLES, k.indexCount, GL_UNSIGNED_INT, nullptr, k.shadow.count());
        gpu::countDrawCall();
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_CULL_FACE);
    gpu::bindFrameTarget();
}

void RenderSystem::Gpu::litPass(const RenderView& v) {
    const RenderSettings& env = *v.env;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    for (const LitProgram* p : {&shadowed, &plain}) {
        glUseProgram(p->id);
        glUniformMatrix4fv(p->viewProj, 1, GL_FALSE, v.viewProj.data());
        glUniformMatrix4fv(p->lightVP, 1, GL_FALSE, v.lightVP.data());
        glUniform3f(p->lightDir, v.lightDir.x, v.lightDir.y, v.lightDir.z);
        glUniform3f(p->lightColor, v.lightColor.r, v.lightColor.g, v.lightColor.b);
        glUniform3f(p->ambient, env.ambient.r, env.ambient.g, env.ambient.b);
        glUniform3f(p->camPos, v.camPos.x, v.camPos.y, v.camPos.z);
        glUniform3f(p->fogColor, env.fogColor.r, env.fogColor.g, env.fogColor.b);
        glUniform3f(p->fog, env.fogStart, env.fogEnd, env.fog ? 1.0f : 0.0f);
        if (p->shadow >= 0) glUniform1i(p->shadow, 0);
    }
    // The vertex colour of meshes without their own: white, fully painted.
    glVertexAttrib4f(6, 1.0f, 1.0f, 1.0f, 1.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    const LitProgram& small = v.shadows ? shadowed : plain;
    auto draw = [&](bool large, const LitProgram& program) {
        glUseProgram(program.id);
        for (const Run& run : runs) {
            if (run.large != large) continue;
            Kind& k = kinds[size_t(run.kind)];
            cullFor(run.kind);
            glBindVertexArray(k.view.vao);
            if (k.view.pointedAt != run.first) pointInstances(k.view, run.first);
            glDrawElementsInstanced(GL_TRIANGLES, k.indexCount, GL_UNSIGNED_INT, nullptr, run.count);
            gpu::countDrawCall();
        }
    };
    draw(false, small);
    if (!v.shadows || (!shadowEverywhere && shadowAreaVerts.empty())) {
        draw(true, plain);
    } else if (shadowEverywhere) {
        draw(true, shadowed);
    } else {
        // The area where shadows may fall into the stencil, then the big things in it with the
        // lookup and outside it without.
        glEnable(GL_STENCIL_TEST);
        glStencilMask(0xFF);
        glStencilFunc(GL_ALWAYS, 1, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_FALSE);
        glDisable(GL_DEPTH_TEST);
        glUseProgram(effect);
        glDisable(GL_CULL_FACE);
        const Mat4 clipSpace;
        glUniformMatrix4fv(effectViewProj, 1, GL_FALSE, clipSpace.data());
        drawEffects(shadowAreaVerts, false);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
        glStencilMask(0);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glStencilFunc(GL_EQUAL, 1, 0xFF);
        draw(true, shadowed);
        glStencilFunc(GL_NOTEQUAL, 1, 0xFF);
        draw(true, plain);
        glStencilMask(0xFF);
        glDisable(GL_STENCIL_TEST);
    }
    glDisable(GL_CULL_FACE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void RenderSystem::Gpu::effectPass(const Mat4& viewProj) {
    if (trailVerts.empty() && particleVerts.empty()) return;
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glUseProgram(effect);
    glUniformMatrix4fv(effectViewProj, 1, GL_FALSE, viewProj.data());
    drawEffects(trailVerts, false);
    drawEffects(particleVerts, true);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

}  // namespace convoy
