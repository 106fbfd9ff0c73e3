// The renderer on an OpenGL ES 3.0 context (what WebGL2 and phones give) draws the same
// picture as on desktop OpenGL 3.3: a code-built scene with every primitive, shadows, fog,
// trails, sparks and a UI, run in-process through the app's runner twice with a hidden
// window, once per context kind. Needs a display (the suite runs under Xvfb) whose driver
// offers both contexts; Mesa's does. On a failure the pictures stay in the temp folder.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/app/frontend.h"
#include "platform/app/runner.h"
#include "platform/core/input.h"
#include "platform/core/world.h"
#include "platform/render/components.h"
#include "platform/render/effects.h"
#include "platform/render/gpu.h"
#include "platform/render/showcase.h"
#include "platform/render/window.h"
#include "platform/ui/ui.h"
#include "support/render_run.h"
#include "support/node_skip.h"

using namespace convoy;

namespace {

using test::loadPicture;
using test::Picture;

size_t colourCount(const Picture& p) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
        colours.insert((uint32_t(p.rgb[i]) << 16) | (uint32_t(p.rgb[i + 1]) << 8) | p.rgb[i + 2]);
    return colours.size();
}

Color rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }

GameObject& ui(World& w, GameObject& parent, const char* name, Vec2 anchor, Vec2 position, Vec2 size) {
    GameObject& o = w.create(name, &parent);
    auto& rt = o.addComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = rt.pivot = anchor;
    rt.anchoredPosition = position;
    rt.sizeDelta = size;
    return o;
}

// Ground, a ring of every primitive kind in many colours, a lapping car with tyre trails,
// sparks, sun with shadows, fog; on top a title, a half-filled bar, a radial fill and a ring.
void buildScene(World& w) {
    GameObject& env = w.create("Environment");
    auto& rs = env.addComponent<RenderSettings>();
    rs.fogStart = 20;
    rs.fogEnd = 70;
    GameObject& sun = w.create("Sun");
    sun.transform().setEulerAngles({50, -30, 0});
    sun.addComponent<DirectionalLight>();

    GameObject& ground = w.create("Ground");
    auto& g = ground.addComponent<MeshRenderer>();
    g.kind = PrimitiveKind::Plane;
    g.size = {80, 1, 80};
    g.color = rgb(120, 170, 90);
    for (int i = 0; i < 30; ++i) {
        GameObject& o = w.create("Prop");
        const float a = static_cast<float>(i) * 12.0f * kDeg2Rad;
        const float r = 10.0f + static_cast<float>(i % 3) * 4.0f;
        o.transform().setPosition({std::cos(a) * r, 0.8f, std::sin(a) * r});
        o.transform().setEulerAngles({0, static_cast<float>(i) * 17.0f, 0});
        auto& m = o.addComponent<MeshRenderer>();
        m.kind = static_cast<PrimitiveKind>(i % (kPrimitiveKindCount - 1));
        m.size = {1.6f, 1.6f + static_cast<float>(i % 4) * 0.5f, 1.6f};
        m.color = rgb(40 + (i * 53) % 200, 40 + (i * 97) % 200, 40 + (i * 31) % 200);
    }

    GameObject& car = w.create("Car");
    car.transform().setPosition({0, 0.5f, 0});
    auto& drive = car.addComponent<ShowcaseDriver>();
    drive.radius = 6;
    drive.angle = 30;
    GameObject& body = w.create("Body", &car);
    auto& bm = body.addComponent<MeshRenderer>();
    bm.size = {1.6f, 0.7f, 3.2f};
    bm.color = rgb(230, 60, 50);
    drive.paint = body.ref();
    for (float side : {-0.7f, 0.7f}) {
        GameObject& t = w.create("TyreTrail", &car);
        t.transform().setLocalPosition({side, -0.45f, -1.2f});
        auto& tr = t.addComponent<TrailRenderer>();
        tr.time = 2.5f;
        tr.width = 0.3f;
        tr.color = {0.15f, 0.15f, 0.15f, 0.8f};
        tr.endColor = {0.15f, 0.15f, 0.15f, 0};
        tr.faceCamera = false;
    }
    GameObject& sparks = w.create("Sparks");
    sparks.transform().setPosition({0, 0.5f, 6});
    auto& ps = sparks.addComponent<ParticleSystem>();
    ps.burst = 60;
    ps.rate = 40;
    ps.startSpeed = 6;
    ps.startSize = 0.4f;
    ps.startColor = rgb(255, 210, 60);
    ps.endColor = {1, 0.35f, 0.1f, 0};

    GameObject& cam = w.create("Main Camera");
    auto& c = cam.addComponent<Camera>();
    c.fieldOfView = 55;
    c.backgroundColor = rs.fogColor;
    auto& rig = cam.addComponent<FollowCameraRig>();
    rig.target = car.ref();
    rig.offset = {0, 13, -11};

    GameObject& canvas = w.create("Canvas");
    canvas.addComponent<Canvas>();
    auto& title = ui(w, canvas, "Title", {0.5f, 1}, {0, -60}, {1000, 110}).addComponent<Text>();
    title.text = "Convoy Rush";
    title.fontSize = 80;
    title.bold = true;
    auto& frame = ui(w, canvas, "BarFrame", {0.5f, 1}, {0, -200}, {720, 70}).addComponent<Image>();
    frame.sprite = "rounded";
    frame.color = {1, 1, 1, 0.85f};
    auto& bar = ui(w, canvas, "Bar", {0.5f, 1}, {0, -213}, {690, 44}).addComponent<Image>();
    bar.sprite = "rounded";
    bar.color = rgb(70, 190, 110);
    bar.fillMethod = FillMethod::Horizontal;
    bar.fillAmount = 0.6f;
    auto& dial = ui(w, canvas, "Dial", {0, 0}, {60, 300}, {300, 300}).addComponent<Image>();
    dial.sprite = "circle";
    dial.color = rgb(60, 120, 230);
    dial.fillMethod = FillMethod::Radial360;
    dial.fillAmount = 0.7f;
    auto& ring = ui(w, canvas, "Ring", {1, 0}, {-60, 300}, {300, 300}).addComponent<Image>();
    ring.sprite = "ring";
    ring.color = rgb(250, 170, 50);
    auto& label = ui(w, canvas, "Label", {0.5f, 0}, {0, 120}, {900, 90}).addComponent<Text>();
    label.text = "Hold to steer";
    label.fontSize = 56;
    label.color = {1, 1, 1, 1};
}

class EsContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (the suite runs under xvfb-run)";
        dir_ = std::filesystem::temp_directory_path() / ("convoy-render-es-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "assets");
        saved_ = app::offscreenFrontendFactory();
    }
    void TearDown() override {
        if (saved_) app::setOffscreenFrontendFactory(saved_);
        Input::instance().reset();
        // Kept when something differs, to look at.
        if (!HasFailure() && !dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // A second of the scene in a hidden 540x960 window with the given context, as a PNG.
    std::filesystem::path draw(gpu::Api api, const std::string& name) {
        app::setOffscreenFrontendFactory(test::offscreenFactory(api));
        app::Options o;
        o.headless = true;
        o.scene = "Showcase";
        o.dataDir = dir_ / ("data-" + name);
        o.assets = dir_ / "assets";  // empty: the scene is built in code
        o.seconds = 1.0;
        o.screenshot = dir_ / (name + ".png");
        test::playThroughRunner(o, [](World& w) { w.registerScene("Showcase", buildScene); });
        EXPECT_FALSE(gpu::gpuAvailable()) << "the window's context outlives the run";
        return o.screenshot;
    }

    std::filesystem::path dir_;
    app::FrontendFactory saved_;
};

TEST_F(EsContextTest, TheSceneAndTheUiDrawOnEsAsOnDesktopGl) {
    SKIP_UNDER_NODE(convoy::test::node::kDevice);
    const Picture desktop = loadPicture(draw(gpu::Api::Desktop, "desktop"));
    const Picture es = loadPicture(draw(gpu::Api::Es, "es"));
    ASSERT_EQ(desktop.width, 540);
    ASSERT_EQ(desktop.height, 960);
    ASSERT_EQ(es.width, desktop.width);
    ASSERT_EQ(es.height, desktop.height);
    // Lit, shadowed, fogged meshes and soft-edged UI give hundreds of shades on both.
    EXPECT_GT(colourCount(desktop), 300u);
    EXPECT_GT(colourCount(es), 300u);
    // Pixel by pixel close: a missing pass, a wrong precision or a failed shader shows as
    // whole areas that differ, rounding as a step or two here and there.
    size_t far = 0;
    double total = 0;
    for (size_t i = 0; i < desktop.rgb.size(); ++i) {
        const int d = std::abs(int(desktop.rgb[i]) - int(es.rgb[i]));
        total += d;
        if (d > 24) ++far;
    }
    const double mean = total / static_cast<double>(desktop.rgb.size());
    EXPECT_LT(mean, 1.0) << "mean channel difference";
    EXPECT_LT(far, desktop.rgb.size() / 200) << "channels more than 24 apart";
}

}  // namespace
