#include "ui_fixture.h"

using namespace convoy;
using namespace uitest;

namespace {
// At 540x960 (scale 0.5) the joystick's area is (0,0)-(300,300) pixels with its centre at
// (150,150), and a 320-unit base has a radius R of 80 pixels.
class Joysticks : public UiFixture {
protected:
    // Anchors and pivot at (0,0) put the area's lower left corner on the screen's, so pointer
    // positions in the tests can be read as offsets from it. The dead zone is a fraction of the
    // radius, not pixels. The returned reference lets a test change other options between frames.
    Joystick& stick(JoystickKind kind, float deadZone = 0) {
        GameObject& o = uiObject(world, "Joystick", canvas, {0, 0}, {0, 0}, {0, 0}, {600, 600}, {0, 0});
        Joystick& j = o.addComponent<Joystick>();
        j.kind = kind;
        j.deadZone = deadZone;
        return j;
    }
};

// One frame of a scripted drag: the pointer in pixels, then the direction and the base centre,
// also in pixels, expected once that frame has run.
struct Step {
    bool down;
    Vec2 pointer;
    Vec2 expected;
    Vec2 baseCenter;
};

// Plays the steps on one stick without resetting it, so each result builds on the drag and the
// base left by the steps before. The trace names the step by its index from 0.
void runSteps(Joysticks& t, Joystick& j, std::initializer_list<Step> steps) {
    int i = 0;
    for (const Step& s : steps) {
        t.frame(s.down, s.pointer);
        SCOPED_TRACE("step " + std::to_string(i++));
        EXPECT_NEAR(j.Horizontal(), s.expected.x, 1e-4f);
        EXPECT_NEAR(j.Vertical(), s.expected.y, 1e-4f);
        // The base centre is worked out from the current placement of the area, so it is
        // comparable with pointer pixels.
        const Vec2 c = j.baseCenter(j.getComponent<RectTransform>()->placement());
        EXPECT_NEAR(c.x, s.baseCenter.x, 1e-3f);
        EXPECT_NEAR(c.y, s.baseCenter.y, 1e-3f);
    }
}
// One over the square root of two: each part of a unit vector at 45 degrees.
constexpr float kDiag = 0.70710678f;
}  // namespace

// The value is the pointer's offset from the centre divided by 80: (110,170) is (-40,20) away and
// gives (-0.5,0.25). A longer offset is cut to length 1 and keeps its direction, so (80,80) gives
// 0.7071 on both axes, not 1. The drag goes on when the pointer leaves the area.
TEST_F(Joysticks, FixedGivesOffsetOverRadiusClampedToTheUnitCircle) {
    Joystick& j = stick(JoystickKind::Fixed);
    runSteps(*this, j,
             {
                 {true, {150, 150}, {0, 0}, {150, 150}},
                 {true, {190, 150}, {0.5f, 0}, {150, 150}},
                 {true, {150, 230}, {0, 1}, {150, 150}},
                 {true, {150, 70}, {0, -1}, {150, 150}},
                 {true, {110, 170}, {-0.5f, 0.25f}, {150, 150}},
                 {true, {310, 150}, {1, 0}, {150, 150}},  // beyond the radius and outside the area
                 {true, {230, 230}, {kDiag, kDiag}, {150, 150}},
                 {false, {230, 230}, {0, 0}, {150, 150}},
             });
}

// The base stays where the press landed, even when the pointer is 200 pixels away, and goes back
// to the centre on release. From (60,60) to (0,0) is (-0.75,-0.75), whose length of 1.06 is just
// over the limit, so it is cut to the diagonal.
TEST_F(Joysticks, FloatingMovesTheBaseToWhereTheDragStarts) {
    Joystick& j = stick(JoystickKind::Floating);
    runSteps(*this, j,
             {
                 {true, {60, 60}, {0, 0}, {60, 60}},
                 {true, {100, 60}, {0.5f, 0}, {60, 60}},
                 {true, {60, 260}, {0, 1}, {60, 60}},
                 {true, {0, 0}, {-kDiag, -kDiag}, {60, 60}},
                 {true, {60, 60}, {0, 0}, {60, 60}},
                 {false, {60, 60}, {0, 0}, {150, 150}},
                 {true, {250, 100}, {0, 0}, {250, 100}},  // a new drag, a new base
                 {true, {250, 140}, {0, 0.5f}, {250, 100}},
             });
}

TEST_F(Joysticks, VariableIsFixedUntilTheDragPassesTheRangeThenTheBaseFollows) {
    Joystick& j = stick(JoystickKind::Variable);
    runSteps(*this, j,
             {
                 {true, {190, 150}, {0.5f, 0}, {150, 150}},  // starts like a fixed one
                 {true, {230, 150}, {1, 0}, {150, 150}},     // exactly at the range: no follow yet
                 {true, {270, 150}, {1, 0}, {190, 150}},     // 40 pixels past it: base follows 40
                 {true, {190, 150}, {0, 0}, {190, 150}},     // back to the moved base
                 {true, {150, 150}, {-0.5f, 0}, {190, 150}},
                 {true, {190, 50}, {0, -1}, {190, 130}},  // 100 below the base: follows 20
                 {false, {190, 50}, {0, 0}, {150, 150}},  // released: back at the centre
                 {true, {150, 190}, {0, 0.5f}, {150, 150}},
             });
}

// An offset under 0.2 reads as zero, and a larger one keeps its full value. Rescaling the rest of
// the range would turn 0.25 into (0.25 - 0.2) / 0.8 = 0.0625, which the third step rules out.
TEST_F(Joysticks, DeadZoneZeroesSmallOffsetsWithoutRescaling) {
    Joystick& j = stick(JoystickKind::Fixed, 0.2f);
    runSteps(*this, j,
             {
                 {true, {160, 150}, {0, 0}, {150, 150}},      // 0.125
                 {true, {150, 135}, {0, 0}, {150, 150}},      // 0.1875
                 {true, {170, 150}, {0.25f, 0}, {150, 150}},  // 0.25 passes as it is
                 {true, {150, 110}, {0, -0.5f}, {150, 150}},
             });
}

TEST_F(Joysticks, AxisOptionsAndSnapping) {
    struct Case {
        AxisOptions axes;
        bool snapX, snapY;
        Vec2 pointer;
        Vec2 expected;
    } cases[] = {
        {AxisOptions::Horizontal, false, false, {190, 190}, {0.5f, 0}},
        {AxisOptions::Vertical, false, false, {190, 190}, {0, 0.5f}},
        {AxisOptions::Both, true, true, {190, 190}, {1, 1}},         // 45 degrees: both snap
        {AxisOptions::Both, true, true, {160, 200}, {0, 1}},         // near up: x drops
        {AxisOptions::Both, true, true, {200, 160}, {1, 0}},         // near right: y drops
        {AxisOptions::Both, true, false, {140, 100}, {0, -0.625f}},  // near down: x drops, y kept
    };
    Joystick& j = stick(JoystickKind::Fixed);
    for (const Case& c : cases) {
        j.axisOptions = c.axes;
        j.snapX = c.snapX;
        j.snapY = c.snapY;
        frame(true, c.pointer);
        EXPECT_NEAR(j.Horizontal(), c.expected.x, 1e-4f) << c.pointer.x << "," << c.pointer.y;
        EXPECT_NEAR(j.Vertical(), c.expected.y, 1e-4f) << c.pointer.x << "," << c.pointer.y;
        frame(false, c.pointer);
    }
}

// The place of the press decides who owns the drag. Moving later from the button at (20,20) to
// (60,20), which is off the button but inside the area, does not hand the drag to the joystick.
TEST_F(Joysticks, ADragStartsOnlyInsideTheAreaAndNotUnderAButton) {
    Joystick& j = stick(JoystickKind::Floating);
    frame(true, {400, 400});  // outside the area
    frame(true, {420, 400});
    EXPECT_FALSE(j.dragging());
    EXPECT_EQ(j.Direction(), Vec2{});
    // The pointer must go up here, or the press over the button below would count as more of the
    // old one.
    frame(false, {420, 400});

    GameObject& b = uiObject(world, "Pause", canvas, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {0, 0});
    b.addComponent<Button>();
    frame(true, {20, 20});  // over the button drawn above the joystick
    frame(true, {60, 20});
    EXPECT_FALSE(j.dragging());
    frame(false, {60, 20});
}

// The scripted value wins while it is set, even with the pointer held down. Its limit works per
// axis and not on the unit circle: (-0.25,1) is slightly longer than 1 and still passes.
TEST_F(Joysticks, AScriptedStickOverridesThePointer) {
    Joystick& j = stick(JoystickKind::Fixed);
    frame(true, {190, 150});
    EXPECT_NEAR(j.Horizontal(), 0.5f, 1e-4f);
    Input::instance().setScriptedStick(Vec2{-0.25f, 2.0f});
    frame(true, {190, 150});
    EXPECT_FLOAT_EQ(j.Horizontal(), -0.25f);
    EXPECT_FLOAT_EQ(j.Vertical(), 1.0f);  // each axis limited to -1..1
    // Clearing the script brings back the pointer's value with no new frame, so the drag was kept
    // underneath.
    Input::instance().setScriptedStick(std::nullopt);
    EXPECT_NEAR(j.Horizontal(), 0.5f, 1e-4f);
}

// The drag ends as soon as the object is deactivated, without waiting for a frame. The pointer
// stays down throughout, so showing the joystick again must not pick up the old press.
TEST_F(Joysticks, HidingTheJoystickDropsTheDragAndReportsZero) {
    Joystick& j = stick(JoystickKind::Fixed);
    frame(true, {190, 190});
    ASSERT_TRUE(j.dragging());
    j.gameObject().setActive(false);
    EXPECT_FALSE(j.dragging());
    EXPECT_EQ(j.Direction(), Vec2{});
    frame(true, {230, 190});
    j.gameObject().setActive(true);
    frame(true, {230, 190});
    EXPECT_FALSE(j.dragging()) << "a new drag needs a new press";
    EXPECT_EQ(j.Direction(), Vec2{});
}

TEST_F(Joysticks, ValuesScaleWithTheScreen) {
    // The size is set before the first frame. At the fixture's scale of 0.5 the same 80 pixel
    // offset would be a full deflection; here it is half.
    Input::instance().setScreenSize({1080, 1920});  // scale 1: area (0,0)-(600,600), R = 160
    Joystick& j = stick(JoystickKind::Fixed);
    frame(true, {300 + 80, 300});
    EXPECT_NEAR(j.Horizontal(), 0.5f, 1e-4f);
}
