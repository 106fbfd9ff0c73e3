// The code-built showcase scene and its driver (showcase.h). Needs the render components and,
// through their field tables by type name, the UI and sound libraries' components. Data: the
// driver's fields.
#include "platform/render/showcase.h"

#include <cmath>

#include "platform/core/world.h"
#include "platform/render/components.h"
#include "platform/render/effects.h"

namespace convoy {

void ShowcaseDriver::describe(TypeBuilder<ShowcaseDriver>& t) {
    t.name("ShowcaseDriver")
        .field("center", &ShowcaseDriver::center)
        .field("radius", &ShowcaseDriver::radius)
        .field("speed", &ShowcaseDriver::speed)
        .field("angle", &ShowcaseDriver::angle)
        .field("paint", &ShowcaseDriver::paint)
        .field("progressBar", &ShowcaseDriver::progressBar)
        .method("ChangeColour", &ShowcaseDriver::ChangeColour);
}

namespace {
constexpr Color rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }

// A field of a component known only by its type's name (the UI and sound libraries sit
// above this one); silently nothing when the type or field is missing.
template <class V>
void setField(Component* c, const char* field, const V& value) {
    if (!c) return;
    const FieldInfo* f = c->typeInfo().field(field);
    if (f && f->kind == detail::scalarKind<V>()) *static_cast<V*>(f->address(*c)) = value;
}
}  // namespace

void ShowcaseDriver::ChangeColour() {
    static const Color colours[] = {rgb(230, 60, 50), rgb(60, 120, 230), rgb(250, 200, 40), rgb(90, 190, 90)};
    colourIndex_ = (colourIndex_ + 1) % 4;
    if (GameObject* p = paint.get())
        if (auto* m = p->getComponent<MeshRenderer>()) m->color = colours[colourIndex_];
}

void ShowcaseDriver::onStart() { place(); }

void ShowcaseDriver::onFrame() {
    if (radius > 0.01f) angle += speed / radius * kRad2Deg * world().deltaTime();
    place();
    if (GameObject* bar = progressBar.get())
        setField(bar->getComponentByTypeName("Image"), "fillAmount", repeat(angle, 360.0f) / 360.0f);
}

void ShowcaseDriver::place() {
    const float a = angle * kDeg2Rad;
    // Clockwise seen from above; heading along the tangent.
    const Vec3 p = center + Vec3{std::cos(a) * radius, 0, -std::sin(a) * radius};
    transform().setPosition({p.x, transform().position().y, p.z});
    transform().setEulerAngles({0, angle + 180.0f, 0});
}

}  // namespace convoy
