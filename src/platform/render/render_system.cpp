// The 3D renderer's frame. Needs an OpenGL 3.3 core or ES 3.0 context (gpu.h) for drawing;
// everything else (particles, trails, "became visible") runs without one.
//
// How: draw() is a list of passes. The shadow map's box is fitted around the ground the camera
// sees; mesh instances are gathered by primitive kind into two streams (what the light's box
// holds, what the camera sees) and drawn instanced, first into the shadow map and then lit and
// fogged into the frame target; trails and particles are built as blended triangles on the CPU
// each frame. The lit pass draws small things front to back and the big ones (ground, roads)
// after them, each once, so most hidden pixels fail the depth test and each pixel is shaded about
// once (--stats counts it). Data: the registered components by handle in RenderSystem; the GPU
// objects and the per-frame vertex and instance arrays (reused, never shrunk) in
// RenderSystem::Gpu; what the files of the renderer share in render_private.h.
#include "platform/render/render_system.h"

#include <cmath>
#include <exception>

#include "platform/app/hooks.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/render/pixel_ratio.h"
#include "platform/render/render_private.h"
#include "platform/store/store.h"

namespace convoy {

namespace {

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

}  // namespace

RenderSystem::RenderSystem() = default;

RenderSystem::~RenderSystem() {
    if (gpu_ && gpu_->ok && gpu::gpuAvailable()) gpu_->destroy();
}

void RenderSystem::add(MeshRenderer& r) {
    if (!r.registered_ && !r.seen_) unseen_.push_back(Ref<MeshRenderer>(&r));
    addOnce(meshes_, r);
    listedAt_ = 0;
}
void RenderSystem::add(Camera& c) {
    addOnce(cameras_, c);
    listedAt_ = 0;
}
void RenderSystem::add(DirectionalLight& l) {
    addOnce(lights_, l);
    listedAt_ = 0;
}
void RenderSystem::add(RenderSettings& s) {
    addOnce(settings_, s);
    listedAt_ = 0;
}
void RenderSystem::add(ParticleSystem& p) {
    addOnce(particles_, p);
    listedAt_ = 0;
}
void RenderSystem::wake(ParticleSystem& p) {
    if (!p.registered_ || p.busyListed_) return;
    p.busyListed_ = true;
    liveParticles_.push_back(&p);
}
void RenderSystem::add(TrailRenderer& t) {
    addOnce(trails_, t);
    listedAt_ = 0;
}

void RenderSystem::relist() {
    compact(meshes_);
    // The unseen came in the order of meshes_ (add); those that left it leave this list too.
    size_t waiting = 0;
    for (size_t i = 0; i < unseen_.size(); ++i)
        if (MeshRenderer* m = unseen_[i].get(); m && m->registered_ && !m->seen_) unseen_[waiting++] = unseen_[i];
    unseen_.resize(waiting);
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
    // Only drawing reads a trail's points.
    if (app::runInfo().framesDrawn)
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
    g.counting = &stats_.shadow;
    if (v.shadows) {
        g.fragments.begin(FragmentCounter::kShadowPass);
        g.shadowPass(v.lightVP);
        g.fragments.end();
    }
    // Lit meshes into the frame target.
    g.counting = &stats_.lit;
    g.fragments.begin(FragmentCounter::kLitPass);
    g.litPass(v);
    // Trails and particles: blended, depth-tested, not depth-written.
    stats_.trailPoints = trailVertices(trails_, v.camPos, static_cast<float>(World::current().timeExact()),
                                       g.trailVerts);
    stats_.particles = particleVertices(particles_, cam->transform().right(), cam->transform().up(), g.particleVerts);
    g.effectPass(v.viewProj);
    g.fragments.end();
    // The UI system draws on top afterwards (its own present order).

    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
    stats_.drawCalls = gpu::drawCallsThisFrame() - callsBefore;
    if (app::statsEnabled()) g.reportCounts(stats_, fb);
}

}  // namespace convoy
