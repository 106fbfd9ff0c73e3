#include "platform/ui/joystick.h"

#include <cmath>

#include "platform/core/input.h"

namespace convoy {

namespace {
// The smaller of the two scales keeps the base a circle under uneven scaling: baseSize 320 at
// scale (0.5, 0.7) gives 80 pixels. The lower bound keeps the division in computeValue away from
// zero.
float radiusOf(const Joystick& j, const Placement& area) noexcept {
    const float s = std::min(area.scale.x, area.scale.y);
    const float r = j.baseSize * 0.5f * s;
    return r > 1e-6f ? r : 1e-6f;
}
float signOf(float v) noexcept { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }
}  // namespace

float Joystick::Horizontal() const noexcept {
    if (const auto& s = Input::instance().scriptedStick()) return clamp(s->x, -1.0f, 1.0f);
    return isActiveAndEnabled() ? value_.x : 0.0f;
}

float Joystick::Vertical() const noexcept {
    if (const auto& s = Input::instance().scriptedStick()) return clamp(s->y, -1.0f, 1.0f);
    return isActiveAndEnabled() ? value_.y : 0.0f;
}

Vec2 Joystick::baseCenter(const Placement& area) const noexcept { return dragging_ ? center_ : area.rect.center(); }

Vec2 Joystick::computeValue(Vec2 point, float radius) const noexcept {
    Vec2 v = (point - center_) / radius;
    const float len = v.length();
    if (len > 1.0f) v = v / len;
    // Tested before an axis is dropped, so the full deflection counts. What passes is not
    // rescaled: with deadZone 0.2 the length jumps from 0 to 0.2.
    if (v.length() < deadZone) return {};
    if (axisOptions == AxisOptions::Horizontal) v.y = 0;
    if (axisOptions == AxisOptions::Vertical) v.x = 0;
    if (snapX || snapY) {
        // Angle from straight up, 0..180 degrees.
        const float angle = std::acos(clamp(v.normalized().y, -1.0f, 1.0f)) * 180.0f / 3.1415927f;
        // Taken, like the angle, before x is overwritten, so snapping x cannot change how y snaps.
        // (0.6, 0.6) has angle 45 and becomes (1, 1), longer than the unit circle.
        const bool any = v.x != 0 || v.y != 0;
        if (snapX && any) v.x = (angle < 22.5f || angle > 157.5f) ? 0.0f : signOf(v.x);
        if (snapY && any) v.y = (angle > 67.5f && angle < 112.5f) ? 0.0f : signOf(v.y);
    }
    return v;
}

void Joystick::beginDrag(Vec2 point, const Placement& area) {
    dragging_ = true;
    center_ = kind == JoystickKind::Floating ? point : area.rect.center();
    drag(point, area);
}

void Joystick::drag(Vec2 point, const Placement& area) {
    if (!dragging_) return;
    const float radius = radiusOf(*this, area);
    if (kind == JoystickKind::Variable) {
        const Vec2 offset = point - center_;
        const float limit = moveThreshold * radius;
        const float len = offset.length();
        // With limit 80 and len 100 the centre moves 20 pixels towards the pointer. This must come
        // before computeValue, which measures from the moved centre.
        if (len > limit) center_ += offset * ((len - limit) / len);
    }
    value_ = computeValue(point, radius);
}

void Joystick::endDrag() {
    dragging_ = false;
    value_ = {};
}

void Joystick::describe(TypeBuilder<Joystick>& t) {
    t.name("Joystick")
        .field("kind", &Joystick::kind, {"Fixed", "Floating", "Variable"})
        .field("handleRange", &Joystick::handleRange)
        .field("deadZone", &Joystick::deadZone)
        .field("moveThreshold", &Joystick::moveThreshold)
        .field("baseSize", &Joystick::baseSize)
        .field("axisOptions", &Joystick::axisOptions, {"Both", "Horizontal", "Vertical"})
        .field("snapX", &Joystick::snapX)
        .field("snapY", &Joystick::snapY)
        .field("baseColor", &Joystick::baseColor)
        .field("handleColor", &Joystick::handleColor)
        .field("edgeColor", &Joystick::edgeColor);
}

}  // namespace convoy
