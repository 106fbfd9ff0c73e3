#pragma once
// The on-screen joystick: a touch area (its RectTransform) with a base circle and a handle.
//
// Axis values. Let s be the placement scale (screen pixels per canvas unit), R the base
// radius in pixels, R = baseSize / 2 * s, P the pointer and C the base centre, both in
// screen pixels. While a drag is held:
//     d = (P - C) / R
//     v = d            when |d| <= 1
//     v = d / |d|      otherwise (clamped to the unit circle)
//     v = (0, 0)       when |v| < deadZone
//     axisOptions Horizontal zeroes v.y, Vertical zeroes v.x;
//     snapX / snapY turn an axis into -1, 0 or 1 by the stick's angle a from up (0..180):
//         x snapped: 0 when a < 22.5 or a > 157.5, else sign(v.x)
//         y snapped: 0 when 67.5 < a < 112.5, else sign(v.y)
//     Horizontal() = v.x, Vertical() = v.y.
// Where C is, by kind:
//     Fixed:    C is the centre of the joystick's rect, always.
//     Floating: C jumps to the point where the drag starts, and stays there.
//     Variable: C starts at the centre of the rect (like Fixed); when |d| > moveThreshold
//               the base is dragged along: C moves towards P until |P - C| = moveThreshold * R.
//               On release C goes back to the centre.
// A drag starts when the pointer goes down inside the joystick's rect (and no button or
// joystick drawn above it contains the point) and ends on release: then both axes are 0.
// handleRange only changes how far the handle is drawn from C (v * R * handleRange).
// When Input::scriptedStick() holds a value it overrides all of this: Horizontal() and
// Vertical() return its x and y, each clamped to -1..1.
// A joystick that is not active and enabled reports 0, 0 and drops its drag.
#include "platform/ui/ui.h"

namespace convoy {

enum class JoystickKind : int32_t { Fixed, Floating, Variable };
enum class AxisOptions : int32_t { Both, Horizontal, Vertical };

class Joystick : public Component {
public:
    JoystickKind kind = JoystickKind::Fixed;
    float handleRange = 1.0f;
    float deadZone = 0.0f;
    float moveThreshold = 1.0f;  // Variable only, in base radii
    float baseSize = 320.0f;     // base circle diameter, canvas units
    AxisOptions axisOptions = AxisOptions::Both;
    bool snapX = false;
    bool snapY = false;
    Color baseColor{1, 1, 1, 0.45f};
    Color handleColor{1, 1, 1, 0.9f};
    // A dark rim on both sides of the base ring and round the handle: the white parts
    // alone vanish on light ground.
    Color edgeColor{0.06f, 0.07f, 0.1f, 0.9f};

    float Horizontal() const noexcept;
    float Vertical() const noexcept;
    Vec2 Direction() const noexcept { return {Horizontal(), Vertical()}; }

    // Pointer handling (the UI system calls these; tests may too). Points in screen pixels.
    void beginDrag(Vec2 point, const Placement& area);
    void drag(Vec2 point, const Placement& area);
    void endDrag();

    bool dragging() const noexcept { return dragging_; }
    Vec2 baseCenter(const Placement& area) const noexcept;  // C (the rest centre when idle)
    Vec2 pointerValue() const noexcept { return value_; }   // v from the pointer alone

    void onDisable() override { endDrag(); }

    static void describe(TypeBuilder<Joystick>& t);

private:
    Vec2 computeValue(Vec2 point, float radius) const noexcept;

    bool dragging_ = false;
    Vec2 center_{};  // drag base centre, pixels
    Vec2 value_{};
};

}  // namespace convoy
