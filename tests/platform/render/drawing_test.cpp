// What the lit pass puts where: a code-built stage drawn in-process through the app's runner
// in a hidden 540x960 window, on desktop OpenGL and on OpenGL ES, and read back from the
// screenshot. Points of known things are projected with the same camera and their pixels'
// colours checked: the ground, roads and a zone drawn after the small things in front of them,
// each with its own colour where it lies; a caster's shadow darkening the ground by what the
// sun would have added. Needs a display (the suite runs under Xvfb); on a failure the pictures
// stay in the temp folder.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/app/frontend.h"
#include "platform/app/runner.h"
#include "platform/core/input.h"
#include "platform/core/world.h"
#include "platform/render/components.h"
#include "platform/render/gpu.h"
#include "platform/render/window.h"
#include "platform/services/app_settings.h"
#include "platform/store/store.h"
#include "support/gl_driver.h"
#include "support/render_run.h"
#include "support/node_skip.h"

using namespace convoy;

namespace {

constexpr int kWidth = 540, kHeight = 960;

using test::loadPicture;
using test::Picture;
using test::Rgb;

const Vec3 kEye{0, 24, -22};
const Vec3 kLookAt{0, 0, 0};
const Vec3 kSunAngles{45, 40, 0};
const Vec3 kCasterAt{-6, 2, -6};   // a 2 x 4 x 2 pillar standing on the ground
const Vec3 kLitGround{5, 0, -12};  // open ground, away from every caster's shadow

MeshRenderer& mesh(World& w, const char* name, PrimitiveKind kind, Vec3 pos, Vec3 size, Color colour,
                   bool casts = false) {
    GameObject& o = w.create(name);
    o.transform().setPosition(pos);
    auto& m = o.addComponent<MeshRenderer>();
    m.kind = kind;
    m.size = size;
    m.color = colour;
    m.castShadows = casts;
    return m;
}

Camera& placeCamera(World& w) {
    GameObject& cam = w.create("Main Camera");
    cam.transform().setPosition(kEye);
    cam.transform().lookAt(kLookAt);
    auto& c = cam.addComponent<Camera>();
    c.fieldOfView = 60;
    return c;
}

// Ground, two crossing roads and a zone on it (all big), small boxes in front of them in the
// same kinds, a pillar casting a shadow; no fog, so colours are the lit colours.
void buildStage(World& w, bool shadows) {
    GameObject& env = w.create("Environment");
    env.addComponent<RenderSettings>().fog = false;
    GameObject& sun = w.create("Sun");
    sun.transform().setEulerAngles(kSunAngles);
    sun.addComponent<DirectionalLight>().shadows = shadows;
    // Small ones first in the scene, so the big ones' runs start inside their kinds' streams.
    for (int i = 0; i < 6; ++i)
        mesh(w, "Crate", PrimitiveKind::Box, {8.0f - 3.0f * static_cast<float>(i), 0.5f, 6}, {1, 1, 1},
             {0.95f, 0.95f, 0.95f, 1}, true);
    mesh(w, "Drum", PrimitiveKind::Cylinder, {6, 0.5f, 2}, {1, 1, 1}, {0.95f, 0.95f, 0.95f, 1}, true);
    mesh(w, "Ground", PrimitiveKind::Box, {0, -0.5f, 0}, {60, 1, 60}, {0.2f, 0.8f, 0.2f, 1});
    mesh(w, "Road", PrimitiveKind::Box, {0, 0.01f, 0}, {40, 0.02f, 4}, {0.9f, 0.1f, 0.1f, 1});
    mesh(w, "Crossing", PrimitiveKind::Box, {0, 0.015f, 0}, {4, 0.03f, 40}, {0.1f, 0.1f, 0.9f, 1});
    mesh(w, "Zone", PrimitiveKind::Cylinder, {10, 0.02f, 12}, {8, 0.04f, 8}, {0.9f, 0.8f, 0.1f, 1});
    mesh(w, "Pillar", PrimitiveKind::Box, kCasterAt, {2, 4, 2}, {0.5f, 0.5f, 0.5f, 1}, true);
    placeCamera(w);
}

// Where a world point lands in the picture (rows from the top).
struct Pixel {
    int x, y;
};
Pixel project(Vec3 p) {
    World w;
    const Camera& cam = placeCamera(w);
    const Mat4 vp = cam.projectionMatrix(static_cast<float>(kWidth) / kHeight) * cam.viewMatrix();
    const Vec3 ndc = vp.transformPoint(p);
    return {static_cast<int>(std::lround((ndc.x * 0.5f + 0.5f) * kWidth)),
            static_cast<int>(std::lround((0.5f - ndc.y * 0.5f) * kHeight))};
}

Vec3 sunDirection() {
    World w;
    GameObject& sun = w.create("Sun");
    sun.transform().setEulerAngles(kSunAngles);
    return sun.addComponent<DirectionalLight>().direction().normalized();
}

// A shown window around the real one that keeps what the last frame left in the window's own
// framebuffer (read before the swap), and whether that frame went there directly.
class GrabbingWindow final : public app::Frontend {
public:
    GrabbingWindow(int w, int h, gpu::Api api, Picture& out, bool& direct)
        : inner_(std::make_unique<SdlWindowFrontend>(w, h, false, api)), out_(out), direct_(direct) {}
    bool pumpEvents() override { return inner_->pumpEvents(); }
    void endFrame() override {
        direct_ = gpu::drawsToWindow();
        if (direct_) {
            const gpu::Size fb = gpu::framebufferSize();
            std::vector<unsigned char> rgba(static_cast<size_t>(fb.width) * static_cast<size_t>(fb.height) * 4);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, fb.width, fb.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            out_.width = fb.width;
            out_.height = fb.height;
            out_.rgb.resize(static_cast<size_t>(fb.width) * static_cast<size_t>(fb.height) * 3);
            for (int y = 0; y < fb.height; ++y)  // rows bottom-up to top-down
                for (int x = 0; x < fb.width; ++x)
                    for (int c = 0; c < 3; ++c)
                        out_.rgb[(static_cast<size_t>(y) * static_cast<size_t>(fb.width) + static_cast<size_t>(x)) * 3 +
                                 static_cast<size_t>(c)] =
                            rgba[(static_cast<size_t>(fb.height - 1 - y) * static_cast<size_t>(fb.width) +
                                  static_cast<size_t>(x)) *
                                     4 +
                                 static_cast<size_t>(c)];
        }
        inner_->endFrame();
    }
    bool screenshot(const std::filesystem::path& f, std::string* e) override { return inner_->screenshot(f, e); }
    void showFramesOnly() override { inner_->showFramesOnly(); }
    Vec2 size() const override { return inner_->size(); }

private:
    std::unique_ptr<SdlWindowFrontend> inner_;
    Picture& out_;
    bool& direct_;
};

class DrawingTest : public ::testing::TestWithParam<gpu::Api> {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (the suite runs under xvfb-run)";
        dir_ = std::filesystem::temp_directory_path() / ("convoy-render-drawing-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "assets");
        saved_ = app::offscreenFrontendFactory();
        savedWindow_ = app::windowFrontendFactory();
    }
    void TearDown() override {
        if (saved_) app::setOffscreenFrontendFactory(saved_);
        if (savedWindow_) app::setWindowFrontendFactory(savedWindow_);
        Input::instance().reset();
        if (!HasFailure() && !dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // `quality`: the player's setting, written into the run's store before the stage loads.
    Picture draw(bool shadows, const std::string& name, settings::Quality quality = settings::Quality::Full) {
        const gpu::Api api = GetParam();
        app::setOffscreenFrontendFactory(test::offscreenFactory(api));
        app::Options o;
        o.headless = true;
        o.scene = "Stage";
        o.dataDir = dir_ / ("data-" + name);
        o.assets = dir_ / "assets";  // empty: the scene is built in code
        o.seconds = 0.1;
        o.screenshot = dir_ / (name + ".png");
        test::playThroughRunner(o, [shadows, quality](World& w) {
            settings::setQuality(Store::current(), quality);
            w.registerScene("Stage", [shadows](World& world) { buildStage(world, shadows); });
        });
        return loadPicture(o.screenshot);
    }

    // The stage in a shown window with fixed frames; with `screenshot` its frames are kept and
    // the picture is the PNG, without it the last frame as the window's framebuffer held it.
    // `direct`: whether that last frame was drawn straight into the window.
    Picture drawShown(bool screenshot, const std::string& name, bool& direct) {
        const gpu::Api api = GetParam();
        Picture grabbed;
        direct = false;
        app::setWindowFrontendFactory([api, &grabbed, &direct](int w, int h) -> std::unique_ptr<app::Frontend> {
            auto f = std::make_unique<GrabbingWindow>(w, h, api, grabbed, direct);
            test::keepGlDriverLoaded();
            return f;
        });
        app::Options o;
        o.headless = false;
        o.frameDtGiven = true;
        o.scene = "Stage";
        o.dataDir = dir_ / ("data-" + name);
        o.assets = dir_ / "assets";  // empty: the scene is built in code
        o.seconds = 0.1;
        if (screenshot) o.screenshot = dir_ / (name + ".png");
        test::playThroughRunner(o, [](World& w) {
            w.registerScene("Stage", [](World& world) { buildStage(world, true); });
        });
        return screenshot ? loadPicture(o.screenshot) : grabbed;
    }

    std::filesystem::path dir_;
    app::FrontendFactory saved_, savedWindow_;
};

// A shown window saves the copy of each frame by drawing straight into its framebuffer; a run
// that takes a screenshot keeps its frames instead. Both must be the same picture.
TEST_P(DrawingTest, AShownWindowDrawsTheSamePictureStraightAsItKeepsForAScreenshot) {
    SKIP_UNDER_NODE(convoy::test::node::kDevice);
    bool keptDirect = true, shownDirect = false;
    const Picture kept = drawShown(true, "kept", keptDirect);
    const Picture shown = drawShown(false, "shown", shownDirect);
    EXPECT_FALSE(keptDirect) << "a run with a screenshot must keep its frames";
    ASSERT_TRUE(shownDirect) << "a shown window without a screenshot should draw straight into it";
    ASSERT_EQ(kept.width, kWidth);
    ASSERT_EQ(kept.height, kHeight);
    ASSERT_EQ(shown.width, kWidth);
    ASSERT_EQ(shown.height, kHeight);
    const Pixel ground = project(kLitGround);
    EXPECT_GT(kept.at(ground.x, ground.y).g, 2 * kept.at(ground.x, ground.y).r) << "the stage was not drawn";
    // Pixels a triangle's edge passes exactly through may fall the other way in the window
    // (its rows are stored the other way up); anything beyond a few such pixels is a fault.
    int differing = 0;
    for (size_t px = 0; px < kept.rgb.size() / 3; ++px) {
        bool differs = false;
        for (size_t c = 0; c < 3; ++c)
            differs = differs || std::abs(int(kept.rgb[px * 3 + c]) - int(shown.rgb[px * 3 + c])) > 1;
        if (differs) ++differing;
    }
    EXPECT_LE(differing, 20) << "pixels that differ between the window and the kept frame";
}

TEST_P(DrawingTest, EachThingShowsItsOwnColourWhereItLies) {
    SKIP_UNDER_NODE(convoy::test::node::kDevice);
    const Picture pic = draw(false, "stage");
    ASSERT_EQ(pic.width, kWidth);
    ASSERT_EQ(pic.height, kHeight);
    // Which channel leads, and by how much, at the middle of each thing's visible top.
    struct Case {
        const char* what;
        Vec3 where;
        char leads;  // 'r', 'g', 'b', 'y' (red and green over blue), 'w' (all high and even)
    };
    const Case cases[] = {
        {"ground", {-6, 0, 12}, 'g'},  {"ground near", {5, 0, -12}, 'g'},  {"road", {-6, 0.02f, 0}, 'r'},
        {"road", {6, 0.02f, 0}, 'r'},  {"crossing", {0, 0.03f, -10}, 'b'}, {"crossing", {0, 0.03f, 14}, 'b'},
        {"zone", {8, 0.04f, 12}, 'y'}, {"crate", {2, 1, 6}, 'w'},          {"crate", {-4, 1, 6}, 'w'},
        {"drum", {6, 1, 2}, 'w'},
    };
    for (const Case& c : cases) {
        const Pixel px = project(c.where);
        ASSERT_TRUE(px.x >= 0 && px.x < kWidth && px.y >= 0 && px.y < kHeight) << c.what;
        const Rgb v = pic.at(px.x, px.y);
        const std::string at = std::string(c.what) + " at " + std::to_string(px.x) + "," + std::to_string(px.y) + ": " +
                               std::to_string(v.r) + " " + std::to_string(v.g) + " " + std::to_string(v.b);
        switch (c.leads) {
            case 'r': EXPECT_GT(v.r, 2 * std::max(v.g, v.b)) << at; break;
            case 'g': EXPECT_GT(v.g, 2 * std::max(v.r, v.b)) << at; break;
            case 'b': EXPECT_GT(v.b, 2 * std::max(v.r, v.g)) << at; break;
            case 'y': EXPECT_GT(std::min(v.r, v.g), 3 * v.b) << at; break;
            case 'w':
                EXPECT_GT(std::min(v.r, std::min(v.g, v.b)), 120) << at;
                EXPECT_LT(std::max(v.r, std::max(v.g, v.b)) - std::min(v.r, std::min(v.g, v.b)), 30) << at;
                break;
        }
    }
}

TEST_P(DrawingTest, ACastersShadowTakesTheSunsShareOffTheGround) {
    SKIP_UNDER_NODE(convoy::test::node::kDevice);
    const Picture lit = draw(false, "unshadowed");
    const Picture shadowed = draw(true, "shadowed");
    ASSERT_EQ(lit.width, kWidth);
    ASSERT_EQ(shadowed.width, kWidth);
    // The sun's ray through the pillar's axis at three quarters of its height lands on the
    // ground here, clear of its foot and well inside its shadow.
    const Vec3 sun = sunDirection();
    ASSERT_LT(sun.y, -0.5f);
    const Vec3 through = kCasterAt + Vec3{0, kCasterAt.y * 0.5f, 0};
    const Vec3 inShadow = through + sun * (through.y / -sun.y);
    const Pixel s = project(inShadow), open = project(kLitGround);
    const Rgb shade = shadowed.at(s.x, s.y), bright = shadowed.at(open.x, open.y);
    const Rgb shadeWithout = lit.at(s.x, s.y), brightWithout = lit.at(open.x, open.y);
    // Without shadows both are the same lit ground; with them only the open one stays so.
    EXPECT_NEAR(shadeWithout.sum(), brightWithout.sum(), 6);
    EXPECT_NEAR(bright.sum(), brightWithout.sum(), 6);
    // In shadow the ground keeps its ambient light only: green still leads, a good deal darker.
    EXPECT_LT(shade.sum(), bright.sum() * 3 / 4) << shade.r << " " << shade.g << " " << shade.b;
    EXPECT_GT(shade.g, 2 * std::max(shade.r, shade.b));
    EXPECT_GT(shade.sum(), 40) << "shadowed ground still shows its colour";
}

TEST_P(DrawingTest, BatterySaverDrawsNoShadows) {
    SKIP_UNDER_NODE(convoy::test::node::kDevice);
    const Picture lit = draw(false, "unshadowed");
    const Picture saver = draw(true, "battery-saver", settings::Quality::BatterySaver);
    ASSERT_EQ(saver.width, lit.width);
    ASSERT_EQ(saver.height, lit.height);
    const Vec3 sun = sunDirection();
    const Vec3 through = kCasterAt + Vec3{0, kCasterAt.y * 0.5f, 0};
    const Pixel s = project(through + sun * (through.y / -sun.y));
    // Where the pillar's shadow falls at full quality, the ground is as bright as with no shadows.
    EXPECT_NEAR(saver.at(s.x, s.y).sum(), lit.at(s.x, s.y).sum(), 6);
}

INSTANTIATE_TEST_SUITE_P(Contexts, DrawingTest, ::testing::Values(gpu::Api::Desktop, gpu::Api::Es),
                         [](const ::testing::TestParamInfo<gpu::Api>& info) {
                             return std::string(info.param == gpu::Api::Es ? "Es" : "Desktop");
                         });

}  // namespace
