#pragma once
// What the renderer's files share. One job a file:
//   render_system.cpp           the component lists, the simulation, the frame's passes in order
//   render_shaders.cpp          the shader text and its programs
//   render_shadows.cpp          the shadow map's box, the shadow pass
//   render_instances.cpp        instances gathered by kind, the lit pass
//   render_effect_vertices.cpp  trail and particle triangles, their pass
//   render_gpu_objects.cpp      buffers, vertex arrays, the shadow target, streaming
//   render_frame_counts.cpp     each pass's draw calls, triangles and fragments for --stats
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/gpu.h"
#include "platform/render/render_system.h"

namespace convoy {

constexpr int kShadowSize = 1024;
constexpr int kInstanceFloats = 20;  // mat4 + colour
constexpr int kEffectFloats = 9;     // position, uv, colour
constexpr int kVertexBytes = 16;     // position, then the vertex colour as four bytes
// Half the longest side of a thing drawn after the rest (ground, roads, walls): bigger than a car.
constexpr float kLargeHalfExtent = 4.0f;

// Fragments shaded in each pass, counted by the driver's queries while --stats is on: on desktop
// OpenGL fragment-shader invocations where it has pipeline statistics, else samples passed.
// Each frame's queries are answered one frame later (two slots in turn).
class FragmentCounter {
public:
    static constexpr int kShadowPass = 0, kLitPass = 1, kPasses = 2;
    void start();  // with the context current
    void stop();
    void begin(int pass);
    void end();
    // The last frame's counts, -1 where there are none.
    void collect(int64_t shaded[kPasses]);
    void nextFrame();
    const std::string& name(int pass) const { return names_[pass]; }

private:
    GLenum target_ = 0;  // 0: nothing is counted
    GLuint queries_[2][kPasses] = {};
    bool issued_[2][kPasses] = {};
    int slot_ = 0;
    std::string names_[kPasses];
};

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
        size_t capacity = 0;    // bytes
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
    // A mirrored instance turns its faces inside out; the frame then draws both sides.
    bool anyMirrored = false;
    GLuint shadowFbo = 0, shadowTex = 0;
    GLuint effectVao = 0, effectVbo = 0;
    size_t effectCapacity = 0;
    std::vector<float> trailVerts, particleVerts;
    // Uniform locations.
    GLint depthLightVP = -1;
    GLint effectViewProj = -1, effectRound = -1;

    bool init();
    bool compilePrograms();
    // The primitives' kinds; the models' come as they are first drawn (kindOf).
    bool makeKindBuffers();
    // A kind's mesh, and a vertex array per pass over the mesh and that pass's instance buffer.
    // A mesh with vertex colours (a model) has them after each position; one without (a
    // primitive) has positions only, and its vertex arrays read the attribute's constant white
    // (set in litPass), so the primitives' vertices cost what they did before models came.
    static void makeKind(Kind& kd, const MeshData& mesh);
    // The kind a renderer draws as: its model's, made on first use, else its primitive's.
    int kindOf(const MeshRenderer& m);
    // The stream's instance attributes (matrix columns, colour) from instance `first` on, in the
    // bound vertex array: how a run that does not start the stream is drawn without base
    // instances, which OpenGL ES lacks.
    static void pointInstances(Stream& st, GLsizei first);
    // The shadow map: a depth texture compared in the lookup, as a framebuffer's only target.
    bool makeShadowTarget();
    // One stream buffer for trails and particles: position, uv, colour.
    bool makeEffectBuffers();
    void destroy();
    // The bytes into the buffer, grown to twice what is needed when too small, orphaned first so
    // the driver need not wait for the last frame's draws.
    static void stream(GLuint buffer, size_t& capacity, const std::vector<float>& data);
    static void upload(Stream& st);
    void drawEffects(const std::vector<float>& verts, bool round);

    void shadowPass(const Mat4& lightVP);
    // Faces turned away left out for the closed kinds (all but the plane and double-sided models), unless mirrored
    // instances are about. The meshes wind counter-clockwise about their outward normals,
    // which the left-handed views show clockwise.
    void cullFor(int kind) const;

    // Gathering, step by step: the streams emptied, one renderer into them, the view stream
    // sorted into drawing order and cut into runs.
    void clearInstances();
    void gather(const MeshRenderer& m, const RenderView& v);
    void orderViewRuns();

    // Every draw goes through here: counted for the frame and for the pass being drawn.
    RenderPassCounts* counting = nullptr;
    void countDraw(GLsizei verticesPerInstance, GLsizei instances);
    FragmentCounter fragments;
    // The frame's counts as --stats figures.
    void reportCounts(const RenderFrameStats& s, gpu::Size fb);

    void litPass(const RenderView& v);
    void setLitUniforms(const RenderView& v);  // both lit programs
    void drawRuns(const LitProgram& program);  // the view stream's runs, in order
    void effectPass(const Mat4& viewProj);
};

// The shadow map's box: fitted around the ground the camera sees, out to where the fog hides
// everything, and snapped to whole texels.
Mat4 fitShadowBox(const Camera& cam, const RenderView& v);

void pushEffectVertex(std::vector<float>& out, Vec3 p, float u, float v, Color c);
// Camera-facing (or ground-hugging) ribbons, two triangles per segment, fading from colour to
// end colour with age. Returns the points looked at.
int trailVertices(const std::vector<Ref<TrailRenderer>>& trails, Vec3 camPos, float now, std::vector<float>& out);
// One camera-facing square per particle, its colour and size going towards the system's end
// values with age. Returns the particles drawn.
int particleVertices(const std::vector<Ref<ParticleSystem>>& systems, Vec3 camRight, Vec3 camUp,
                     std::vector<float>& out);

}  // namespace convoy
