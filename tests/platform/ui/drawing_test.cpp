// Draws a small screen through a real window (under Xvfb here) and checks the pixels:
// fills, texts and the joystick must actually show. Skipped where no window can open.
#include <SDL.h>

#include <cstdlib>
#include <string>

#include "platform/app/frontend.h"
#include "platform/render/gpu.h"
#include "platform/render/render.h"
#include "ui_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {
// The display and GL drivers keep (and unload) allocations of their own that the leak
// checker cannot tell from ours; what these tests allocate in a window is not counted.
struct DriverAllocationsAreNotOurs {
#if defined(__SANITIZE_ADDRESS__)
    DriverAllocationsAreNotOurs() { __lsan_disable(); }
    ~DriverAllocationsAreNotOurs() { __lsan_enable(); }
#endif
};
}  // namespace

using namespace convoy;
using namespace uitest;

namespace {

struct Screen {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    // Pixel at screen coordinates (origin bottom-left, as the UI uses).
    Color at(int x, int y) const {
        const size_t i = (static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                         4;
        return {rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, 1};
    }
};

bool near(Color a, Color b, float tolerance = 0.08f) {
    return std::abs(a.r - b.r) < tolerance && std::abs(a.g - b.g) < tolerance && std::abs(a.b - b.b) < tolerance;
}

Image& box(World& w, GameObject* parent, const char* name, Vec2 pos, Vec2 size, Color c, const char* sprite = "") {
    GameObject& o = uiObject(w, name, parent, {0, 0}, {0, 0}, {0, 0}, size, pos);
    Image& img = o.addComponent<Image>();
    img.color = c;
    img.sprite = sprite;
    return img;
}

// A 540x960 window with the render and UI types registered; null with `why` when none opens.
std::unique_ptr<app::Frontend> openWindow(std::string& why) {
    registerRenderTypes();
    registerUiTypes();
    std::unique_ptr<app::Frontend> window;
    try {
        window = app::windowFrontendFactory()(540, 960);
    } catch (const std::exception& e) {
        why = std::string("no window: ") + e.what();
        return nullptr;
    }
    if (!window || !gpu::gpuAvailable()) {
        why = "no GPU context";
        return nullptr;
    }
    return window;
}

// Three frames drawn into the window, then its pixels.
bool drawFrames(World& world, app::Frontend& window, Screen& s) {
    for (int i = 0; i < 3; ++i) {
        world.frame(1.0f / 60.0f, [&] {
            Input::instance().beginFrame();
            window.pumpEvents();
            Input::instance().setScreenSize(window.size());
        });
        window.endFrame();
    }
    return gpu::readFrameTarget(s.rgba, s.width, s.height);
}

}  // namespace


TEST(UiDrawing, FillsTextsAndTheJoystickShowInAWindow) {
    [[maybe_unused]] DriverAllocationsAreNotOurs driver;
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    std::string why;
    const std::unique_ptr<app::Frontend> window = openWindow(why);
    if (!window) GTEST_SKIP() << why;

    Input::instance().reset();
    World world;
    GameObject& camera = world.create("Main Camera");
    camera.addComponent<Camera>().backgroundColor = {0, 0, 0, 1};
    GameObject& canvas = world.create("Canvas");
    canvas.addComponent<Canvas>();

    // Scale 0.5 at 540x960: canvas units are two pixels.
    const Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    Image& bar = box(world, &canvas, "Bar", {100, 1600}, {800, 100}, red);
    bar.fillMethod = FillMethod::Horizontal;
    bar.fillAmount = 0.25f;  // pixels 50..150 of 50..450
    Image& pie = box(world, &canvas, "Pie", {100, 1000}, {400, 400}, green, "circle");
    pie.fillMethod = FillMethod::Radial360;
    pie.fillOrigin = 2;      // from the top
    pie.fillAmount = 0.25f;  // clockwise: the top right quarter
    Image& half = box(world, &canvas, "Half", {600, 1000}, {400, 400}, {1, 1, 1, 0.5f});
    half.fillMethod = FillMethod::None;
    GameObject& label = uiObject(world, "Label", &canvas, {0, 0}, {0, 0}, {0, 0}, {800, 200}, {100, 600});
    Text& text = label.addComponent<Text>();
    text.text = "Convoy Rush";
    text.fontSize = 120;
    text.bold = true;
    text.color = blue;
    GameObject& joy = uiObject(world, "Joystick", &canvas, {0, 0}, {0, 0}, {0, 0}, {600, 600}, {0, 0});
    joy.addComponent<Joystick>().baseColor = {1, 1, 1, 1};

    Screen s;
    ASSERT_TRUE(drawFrames(world, *window, s));
    ASSERT_EQ(s.width, 540);
    ASSERT_EQ(s.height, 960);
    const Color black{0, 0, 0, 1};

    // Horizontal fill: the first quarter shows, the rest does not.
    EXPECT_TRUE(near(s.at(60, 825), red));
    EXPECT_TRUE(near(s.at(140, 825), red));
    EXPECT_TRUE(near(s.at(200, 825), black));
    EXPECT_TRUE(near(s.at(440, 825), black));
    // Radial fill from the top, clockwise, a quarter turn: only the upper right quarter.
    EXPECT_TRUE(near(s.at(200, 650), green));  // upper right of the centre (150, 600)
    EXPECT_TRUE(near(s.at(100, 650), black));  // upper left
    EXPECT_TRUE(near(s.at(200, 550), black));  // lower right
    // Alpha blending: half white over black.
    EXPECT_TRUE(near(s.at(400, 600), {0.5f, 0.5f, 0.5f, 1}, 0.1f));
    // Some blue text pixels in the label's rect, none outside it.
    int bluePixels = 0;
    for (int y = 300; y < 400; ++y)
        for (int x = 50; x < 450; ++x) bluePixels += near(s.at(x, y), blue, 0.2f);
    EXPECT_GT(bluePixels, 300);
    // The fixed joystick's handle sits at the area's centre (150, 150).
    EXPECT_TRUE(near(s.at(150, 150), {0.9f, 0.9f, 0.9f, 1}, 0.12f));

    if (const char* out = std::getenv("CONVOY_UI_SCREENSHOT")) gpu::writeScreenshot(out);
}

namespace {
// Other test programs open windows on the same virtual display, and the real pointer's
// motion reaches ours when one maps or unmaps under it. The events this test pushes carry
// their own mouse id, and a filter keeps only those.
constexpr Uint32 kPushedMouse = 0x7e57;

int onlyPushedMouse(void*, SDL_Event* e) {
    switch (e->type) {
        case SDL_MOUSEMOTION: return e->motion.which == kPushedMouse;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return e->button.which == kPushedMouse;
        default: return 1;
    }
}

void pushMouse(Uint32 type, int x, int yFromTop) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.which = kPushedMouse;
        e.motion.x = x;
        e.motion.y = yFromTop;
    } else {
        e.button.which = kPushedMouse;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = yFromTop;
    }
    SDL_PushEvent(&e);
}

struct Clicks : Component {
    int count = 0;
    void Count(int32_t by) { count += by; }
    static void describe(TypeBuilder<Clicks>& t) { t.name("Clicks").method("Count", &Clicks::Count); }
};
}  // namespace

TEST(UiDrawing, RealMouseEventsPressButtonsAndDragTheJoystick) {
    [[maybe_unused]] DriverAllocationsAreNotOurs driver;
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    registerRenderTypes();
    registerUiTypes();
    TypeRegistry::instance().add<Clicks>();
    std::unique_ptr<app::Frontend> window;
    try {
        window = app::windowFrontendFactory()(540, 960);
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no window: " << e.what();
    }
    if (!window || !gpu::gpuAvailable()) GTEST_SKIP() << "no GPU context";
    SDL_SetEventFilter(onlyPushedMouse, nullptr);
    struct DropFilter {
        ~DropFilter() { SDL_SetEventFilter(nullptr, nullptr); }
    } dropFilter;

    Input::instance().reset();
    World world;
    world.create("Main Camera").addComponent<Camera>();
    Clicks& clicks = world.create("Counter").addComponent<Clicks>();
    GameObject& canvas = world.create("Canvas");
    canvas.addComponent<Canvas>();

    // A rounded panel with a vertical list of rows, a button and a progress bar.
    Image& panel = box(world, &canvas, "Panel", {90, 1000}, {900, 680}, {0.1f, 0.12f, 0.2f, 0.85f}, "rounded");
    GameObject& list = panel.gameObject();
    auto& rows = list.addComponent<VerticalLayoutGroup>();
    rows.spacing = 16;
    rows.paddingTop = rows.paddingLeft = rows.paddingRight = 30;
    rows.childForceExpand = true;
    const char* names[] = {"1. You (12)", "2. Ashley (9)", "3. Jordan (4)"};
    for (const char* n : names) {
        Image& row = box(world, &list, n, {0, 0}, {0, 120}, {1, 1, 1, 0.15f}, "rounded");
        Text& t = world.create("Text", &row.gameObject()).addComponent<Text>();
        t.text = n;
        t.fontSize = 56;
        t.color = {1, 1, 1, 1};
        t.alignment = TextAnchor::MiddleLeft;
    }
    Image& bar = box(world, &canvas, "Bar", {140, 880}, {800, 60}, {1, 0.75f, 0.1f, 1}, "rounded");
    bar.fillMethod = FillMethod::Horizontal;
    bar.fillAmount = 0.2f;
    Image& buttonImage = box(world, &canvas, "Fill Button", {290, 600}, {500, 160}, {0.2f, 0.7f, 0.3f, 1}, "rounded");
    Button& button = buttonImage.gameObject().addComponent<Button>();
    button.onClick.add(Binding{"Clicks", "Count", Arg{int32_t(1)}});
    button.addListener([&] { bar.setFillAmount(bar.fillAmount + 0.3f); });
    Text& caption = world.create("Caption", &buttonImage.gameObject()).addComponent<Text>();
    caption.text = "FILL";
    caption.fontSize = 72;
    caption.bold = true;
    caption.color = {1, 1, 1, 1};
    Image& clock = box(world, &canvas, "Clock", {830, 1720}, {160, 160}, {1, 0.3f, 0.3f, 1}, "circle");
    clock.fillMethod = FillMethod::Radial360;
    clock.fillOrigin = 2;
    clock.fillAmount = 0.7f;
    GameObject& joy = uiObject(world, "Joystick", &canvas, {0, 0}, {1, 0}, {0.5f, 0}, {0, 560}, {0, 0});
    Joystick& stick = joy.addComponent<Joystick>();
    stick.kind = JoystickKind::Floating;

    auto frame = [&] {
        world.frame(1.0f / 60.0f, [&] {
            Input::instance().beginFrame();
            window->pumpEvents();
            Input::instance().setScreenSize(window->size());
        });
        window->endFrame();
    };
    frame();
    // The button covers x 145..395, y (from the top) 580..660; click its middle.
    pushMouse(SDL_MOUSEBUTTONDOWN, 270, 620);
    frame();
    pushMouse(SDL_MOUSEBUTTONUP, 270, 620);
    frame();
    EXPECT_EQ(clicks.count, 1);
    EXPECT_NEAR(bar.fillAmount, 0.5f, 1e-5f);

    // Drag on the floating joystick's strip at the bottom: down at (270, 860 from the top),
    // then 40 pixels right and 40 up (radius 80 pixels).
    pushMouse(SDL_MOUSEBUTTONDOWN, 270, 860);
    frame();
    pushMouse(SDL_MOUSEMOTION, 310, 820);
    frame();
    EXPECT_NEAR(stick.Horizontal(), 0.5f, 1e-4f);
    EXPECT_NEAR(stick.Vertical(), 0.5f, 1e-4f);
    if (const char* out = std::getenv("CONVOY_UI_SCREENSHOT2")) gpu::writeScreenshot(out);
    pushMouse(SDL_MOUSEBUTTONUP, 310, 820);
    frame();
    EXPECT_EQ(stick.Direction(), Vec2{});
}

// White letters on white ground: only the outline shows them. Two rows of the same text, one
// with a dark rim and one without; and the joystick's rim round its white ring.
TEST(UiDrawing, OutlinedTextAndTheJoystickRimShowOnWhite) {
    [[maybe_unused]] DriverAllocationsAreNotOurs driver;
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    std::string why;
    const std::unique_ptr<app::Frontend> window = openWindow(why);
    if (!window) GTEST_SKIP() << why;

    Input::instance().reset();
    World world;
    world.create("Main Camera").addComponent<Camera>().backgroundColor = {1, 1, 1, 1};
    GameObject& canvas = world.create("Canvas");
    canvas.addComponent<Canvas>();
    const Color white{1, 1, 1, 1}, dark{0.05f, 0.06f, 0.1f, 1};
    auto row = [&](const char* name, float y, float outline) {
        GameObject& o = uiObject(world, name, &canvas, {0, 0}, {0, 0}, {0, 0}, {800, 200}, {100, y});
        Text& t = o.addComponent<Text>();
        t.text = "1. You (12)";
        t.fontSize = 100;
        t.bold = true;
        t.color = white;
        t.outlineWidth = outline;
        t.outlineColor = dark;
    };
    row("Plain", 1400, 0);
    row("Outlined", 1000, 4);
    GameObject& joy = uiObject(world, "Joystick", &canvas, {0, 0}, {0, 0}, {0, 0}, {600, 600}, {0, 0});
    joy.addComponent<Joystick>().baseColor = white;  // fixed: drawn at rest, centre (150, 150)

    Screen s;
    ASSERT_TRUE(drawFrames(world, *window, s));
    auto darkIn = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 50; x < 450; ++x) n += near(s.at(x, y), dark, 0.15f);
        return n;
    };
    EXPECT_EQ(darkIn(700, 800), 0);    // the plain row: white on white
    EXPECT_GT(darkIn(500, 600), 400);  // the outlined row: its rim
    // The base ring's band is 49..63 of 64 of the 80 px radius (61..79 px): dark just
    // outside it and just inside it, white on it.
    EXPECT_TRUE(near(s.at(150 + 82, 150), dark, 0.25f));
    EXPECT_TRUE(near(s.at(150 + 70, 150), white, 0.1f));
    EXPECT_TRUE(near(s.at(150 + 58, 150), dark, 0.25f));
}
