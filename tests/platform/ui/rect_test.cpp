#include "ui_fixture.h"

using namespace convoy;
using namespace uitest;

TEST(CanvasScale, BlendsWidthAndHeightInLogSpace) {
    struct Case {
        Vec2 screen;
        float match;
        float expected;
    } cases[] = {
        {{1080, 1920}, 0.5f, 1.0f},       {{540, 960}, 0.5f, 0.5f},      {{2160, 3840}, 0.0f, 2.0f},
        {{1080, 1080}, 0.0f, 1.0f},       {{1080, 1080}, 1.0f, 0.5625f}, {{1080, 1080}, 0.5f, 0.75f},
        {{540, 1920}, 0.5f, 0.70710678f}, {{0, 960}, 0.5f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Canvas::scaleFor(c.screen, {1080, 1920}, c.match), c.expected, 1e-5f)
            << c.screen.x << "x" << c.screen.y << " match " << c.match;
}

// Size and position are in canvas units; screen, min and max are in pixels.
struct RectCase {
    const char* what;
    Vec2 anchorMin, anchorMax, pivot, size, position;
    Vec2 screen;
    Vec2 min, max;
};

class RectTable : public UiFixture {};

TEST_F(RectTable, AnchorsPivotsSizesAndOffsetsScaleWithTheCanvas) {
    const RectCase cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100}, {0, 0}, {540, 960}, {220, 455}, {320, 505}},
        {"centred",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {200, 100},
         {0, 0},
         {1080, 1920},
         {440, 910},
         {640, 1010}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -40}, {0, 0}, {540, 960}, {10, 10}, {530, 950}},
        {"stretched with margins",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {-40, -40},
         {0, 0},
         {1080, 1920},
         {20, 20},
         {1060, 1900}},
        {"top right corner", {1, 1}, {1, 1}, {1, 1}, {300, 100}, {-20, -30}, {540, 960}, {380, 895}, {530, 945}},
        {"top right corner", {1, 1}, {1, 1}, {1, 1}, {300, 100}, {-20, -30}, {1080, 1920}, {760, 1790}, {1060, 1890}},
        {"bottom strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 200}, {0, 50}, {540, 960}, {0, 25}, {540, 125}},
        {"bottom strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 200}, {0, 50}, {1080, 1920}, {0, 50}, {1080, 250}},
        {"lower left pivot", {0, 0}, {0, 0}, {0, 0}, {100, 100}, {10, 20}, {540, 960}, {5, 10}, {55, 60}},
    };
    for (const RectCase& c : cases) {
        Input::instance().setScreenSize(c.screen);
        GameObject& o = uiObject(world, c.what, canvas, c.anchorMin, c.anchorMax, c.pivot, c.size, c.position);
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(int(c.screen.x)));
        expectRect(o.getComponent<RectTransform>()->screenRect(), c.min, c.max);
    }
}

TEST_F(RectTable, ChildRectsComeFromTheParentRect) {
    // A 400x200 panel in the top half, a child stretched over its right half with 10 units of padding.
    GameObject& panel = uiObject(world, "Panel", canvas, {0.5f, 0.75f}, {0.5f, 0.75f}, {0.5f, 0.5f}, {400, 200},
                                 {0, 0});
    GameObject& child = uiObject(world, "Child", &panel, {0.5f, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -20}, {0, 0});
    // Screen 540x960, scale 0.5: panel is 200x100 around (270, 720).
    expectRect(panel.getComponent<RectTransform>()->screenRect(), {170, 670}, {370, 770});
    expectRect(child.getComponent<RectTransform>()->screenRect(), {275, 675}, {365, 765});
    // A child without a RectTransform fills its parent.
    GameObject& plain = world.create("Plain", &panel);
    expectRect(placementOf(plain).rect, {170, 670}, {370, 770});
}

TEST_F(RectTable, TransformOffsetAndScaleMoveTheRectAboutItsPivot) {
    GameObject& o = uiObject(world, "Row", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100}, {0, 0});
    GameObject& inner = uiObject(world, "Inner", &o, {0, 0}, {0, 0}, {0, 0}, {20, 20}, {0, 0});
    o.transform().setLocalPosition({100, -40, 0});  // canvas units
    o.transform().setLocalScale({2, 2, 1});
    // Centre (270, 480) + (50, -20); size (100, 50) * 2.
    expectRect(o.getComponent<RectTransform>()->screenRect(), {220, 410}, {420, 510});
    const Placement p = placementOf(inner);
    // The child hangs on the lower left corner of the already scaled parent. Its scale is 0.5 * 2
    // = 1, so 20 units are 20 pixels.
    expectRect(p.rect, {220, 410}, {240, 430});
    EXPECT_FLOAT_EQ(p.scale.x, 1.0f);
}

// With no canvas above it the rect is placed against the whole screen, and 100 units still become
// 50 pixels, here around the middle (270,480).
TEST_F(RectTable, ObjectsOutsideACanvasUseTheReferenceScaleOfTheScreen) {
    GameObject& loose = world.create("Loose");
    auto& rt = loose.addComponent<RectTransform>();
    rt.sizeDelta = {100, 100};
    expectRect(rt.screenRect(), {245, 455}, {295, 505});
}

TEST_F(RectTable, CanvasesLayOutInsideTheSafeArea) {
    // A 1080x1920 screen with a 90 px notch at the top, 60 px of home bar below and 30 px
    // of rounded corner on each side: the canvas is the 1020x1770 between them.
    Input::instance().setScreenSize({1080, 1920});
    Input::instance().setSafeInsets({30, 30, 90, 60});
    GameObject& corner = uiObject(world, "TopRight", canvas, {1, 1}, {1, 1}, {1, 1}, {100, 100}, {0, 0});
    GameObject& strip = uiObject(world, "BottomStrip", canvas, {0, 0}, {1, 0}, {0.5f, 0}, {0, 100}, {0, 0});
    const float s = Canvas::scaleFor({1020, 1770}, {1080, 1920}, 0.5f);
    EXPECT_NEAR(canvas->getComponent<Canvas>()->scaleFactor(), s, 1e-5f);
    expectRect(corner.getComponent<RectTransform>()->screenRect(), {1050 - 100 * s, 1830 - 100 * s}, {1050, 1830});
    expectRect(strip.getComponent<RectTransform>()->screenRect(), {30, 60}, {1050, 60 + 100 * s});
    // Insets that would leave nothing are ignored rather than squeezing the UI to a point.
    Input::instance().setSafeInsets({600, 600, 0, 0});
    expectRect(corner.getComponent<RectTransform>()->screenRect(), {980, 1820}, {1080, 1920});
    Input::instance().setSafeInsets({});
}
