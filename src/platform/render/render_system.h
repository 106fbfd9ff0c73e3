#pragma once
// The 3D renderer: each frame it simulates particles and trails, sends "became visible"
// to objects whose bounds first enter the main camera's view, and, when a GPU context
// exists, draws shadows, lit meshes (instanced by primitive kind), trails and particles
// into the frame target. Without a GPU everything but the drawing still runs.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/world.h"
#include "platform/render/components.h"
#include "platform/render/effects.h"

namespace convoy {

// What one pass issued: its draw calls and the triangles they drew.
struct RenderPassCounts {
    int drawCalls = 0;
    int64_t triangles = 0;
};

struct RenderFrameStats {
    RenderPassCounts shadow, lit;  // lit: everything drawn into the frame target
    int drawCalls = 0;
    int meshInstances = 0;
    int particles = 0;
    int trailPoints = 0;
};

struct RenderView;  // what the passes of one frame share

class RenderSystem : public WorldSystem {
public:
    RenderSystem();
    ~RenderSystem() override;

    void present(float frameSeconds) override;
    // After animation (100) has posed this frame, before the UI (200) draws on top.
    int presentOrder() const override { return 150; }
    void sceneUnloaded() override;

    void add(MeshRenderer& r);
    void add(Camera& c);
    void add(DirectionalLight& l);
    void add(RenderSettings& s);
    void add(ParticleSystem& p);
    // A registered system that started playing or emitting is simulated again from now on.
    void wake(ParticleSystem& p);
    void add(TrailRenderer& t);

    // Aspect ratio used for the frustum: the screen size the app reports (the same with
    // and without a window, so visibility events match).
    static float viewAspect();

    const RenderFrameStats& lastFrame() const noexcept { return stats_; }
    Camera* currentCamera();  // main camera among the registered ones

    // Visibility and effects only, no drawing (what present() runs without a GPU).
    void simulate(float frameSeconds);

private:
    struct Gpu;
    void draw();
    // The meshes in view of the camera and of the light, by kind, uploaded; returns those in view.
    int gatherInstances(const RenderView& v);

    std::vector<Ref<MeshRenderer>> meshes_;
    std::vector<Ref<Camera>> cameras_;
    std::vector<Ref<DirectionalLight>> lights_;
    std::vector<Ref<RenderSettings>> settings_;
    std::vector<Ref<ParticleSystem>> particles_;
    std::vector<Ref<TrailRenderer>> trails_;
    std::vector<Ref<MeshRenderer>> newlyVisible_;
    // Of meshes_, in their order, those not yet in the main camera's view: the only ones the
    // "became visible" look goes over (most of a big level is never seen).
    std::vector<Ref<MeshRenderer>> unseen_;
    // The live effects as of the world's structure version listedAt_: the lists above are
    // looked over again only when something came, went or was switched on or off.
    uint64_t listedAt_ = 0;
    // Of the live particle systems, those playing or with particles left: a stopped system
    // leaves the list once it is empty, and comes back through wake().
    std::vector<ParticleSystem*> liveParticles_;
    std::vector<TrailRenderer*> liveTrails_;
    void relist();
    RenderFrameStats stats_;
    std::unique_ptr<Gpu> gpu_;
};

}  // namespace convoy
