// Drawing a frame at 540x960 on whatever GL the display offers (llvmpipe under Xvfb):
// a lit, fogged, shadowed stage plus a level's worth of props and people.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <memory>

#include "platform/core/world.h"
#include "platform/render/gpu.h"
#include "platform/render/render.h"
#include "platform/render/components.h"
#include "platform/render/window.h"
#include "platform/ui/ui.h"

namespace {

// Ground, sun, fog and a camera looking down on the crowd, as in a level.
void addStage(convoy::World& w) {
    using namespace convoy;
    GameObject& ground = w.create("Ground");
    auto& g = ground.addComponent<MeshRenderer>();
    g.kind = PrimitiveKind::Plane;
    g.size = {80, 1, 80};
    g.color = {0.49f, 0.73f, 0.38f, 1};
    GameObject& sun = w.create("Sun");
    sun.transform().setEulerAngles({50, 30, 0});
    sun.addComponent<DirectionalLight>();
    w.create("Settings").addComponent<RenderSettings>();
    GameObject& cam = w.create("Camera");
    // From 13 up and 16 back from its target, the camera looks down at about 39 degrees. The
    // position comes first because the aim depends on it.
    cam.transform().setPosition({0, 13, -21});
    cam.transform().lookAt({0, 0, -5});
    cam.addComponent<Camera>();
}

void addCrowd(convoy::World& w, int people, int props) {
    using namespace convoy;
    for (int i = 0; i < people; ++i) {
        GameObject& p = w.create("Person");
        p.transform().setPosition(
            {static_cast<float>(i % 20) * 1.5f - 15.0f, 0, static_cast<float>(i / 20) * 1.5f - 10.0f});
        GameObject& body = w.create("Body", &p);
        body.transform().setLocalPosition({0, 0.55f, 0});
        auto& m = body.addComponent<MeshRenderer>();
        m.kind = PrimitiveKind::Capsule;
        m.size = {0.5f, 1.1f, 0.5f};
        GameObject& head = w.create("Head", &p);
        head.transform().setLocalPosition({0, 1.3f, 0});
        auto& h = head.addComponent<MeshRenderer>();
        h.kind = PrimitiveKind::Sphere;
        h.size = {0.45f, 0.45f, 0.45f};
    }
    for (int i = 0; i < props; ++i) {
        GameObject& o = w.create("Wall");
        o.transform().setPosition(
            {static_cast<float>(i % 25) * 3.0f - 36.0f, 0.5f, static_cast<float>(i / 25) * 6.0f - 30.0f});
        o.addComponent<MeshRenderer>().size = {2, 1, 0.5f};
    }
}

// Five car labels and a scoreboard of five rows' texts over the stage, as in a level.
void addLabels(convoy::World& w, float outlineWidth) {
    using namespace convoy;
    GameObject& canvas = w.create("Canvas");
    canvas.addComponent<Canvas>();
    const char* names[5] = {"You", "William", "Ashley", "Joshua", "Madison"};
    for (int i = 0; i < 10; ++i) {
        GameObject& o = w.create("Text", &canvas);
        auto& rt = o.addComponent<RectTransform>();
        rt.sizeDelta = {540, 64};
        rt.anchoredPosition = {0, static_cast<float>(i) * 120.0f - 600.0f};
        auto& t = o.addComponent<Text>();
        t.text = "         " + std::to_string(i % 5 + 1) + ". " + names[i % 5] + " (12)";
        t.fontSize = 40;
        t.bold = true;
        t.wrap = false;
        t.color = {1, 1, 1, 1};
        if (i < 5) t.outlineWidth = outlineWidth;  // the car labels; the rows' texts have none
        t.outlineColor = {0.05f, 0.06f, 0.1f, 1};
    }
}

void renderFrames(benchmark::State& state, const std::function<void(convoy::World&)>& build) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    std::string error;
    auto frontend = convoy::makeOffscreenFrontend(540, 960, &error);
    if (!frontend) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        convoy::World w;
        w.registerScene("Bench", build);
        w.loadScene("Bench");
        for (auto _ : state) {
            frontend->pumpEvents();
            w.frame(1.0f / 60);
            glFinish();
            frontend->endFrame();
        }
        state.counters["drawCalls"] = w.system<convoy::RenderSystem>().lastFrame().drawCalls;
        state.counters["instances"] = w.system<convoy::RenderSystem>().lastFrame().meshInstances;
    }
}

void BM_RenderFrame(benchmark::State& state) {
    renderFrames(state, [&](convoy::World& world) {
        addStage(world);
        addCrowd(world, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    });
}
BENCHMARK(BM_RenderFrame)->Args({0, 0})->Args({300, 200})->Unit(benchmark::kMillisecond)->UseRealTime();

// The level's frame with its texts, the car labels' outline off (0) and on (4 canvas units):
// what the outline's eight extra copies of each glyph cost.
void BM_RenderFrameLabels(benchmark::State& state) {
    renderFrames(state, [&](convoy::World& world) {
        addStage(world);
        addCrowd(world, 300, 200);
        addLabels(world, static_cast<float>(state.range(0)));
    });
}
BENCHMARK(BM_RenderFrameLabels)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
