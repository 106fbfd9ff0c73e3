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

Component* addByName(GameObject& o, const char* type) {
    const TypeInfo* t = TypeRegistry::instance().find(type);
    if (!t || !t->create) return nullptr;
    return &o.addComponent(t->create(), *t);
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

namespace {

GameObject& part(World& w, GameObject* parent, const char* name, PrimitiveKind kind, Vec3 pos, Vec3 size, Color color,
                 Vec3 euler = {}) {
    GameObject& o = w.create(name, parent);
    o.transform().setLocalPosition(pos);
    o.transform().setLocalEulerAngles(euler);
    auto& m = o.addComponent<MeshRenderer>();
    m.kind = kind;
    m.size = size;
    m.color = color;
    return o;
}

// A UI rect under `parent`: anchored at `anchor` (both corners), of `size` reference pixels.
GameObject& uiRect(World& w, GameObject& parent, const char* name, Vec2 anchor, Vec2 position, Vec2 size) {
    GameObject& o = w.create(name, &parent);
    Component* r = addByName(o, "RectTransform");
    setField(r, "anchorMin", anchor);
    setField(r, "anchorMax", anchor);
    setField(r, "pivot", anchor);
    setField(r, "anchoredPosition", position);
    setField(r, "sizeDelta", size);
    return o;
}

void addInterface(World& w, ShowcaseDriver& driver) {
    if (!TypeRegistry::instance().find("Canvas")) return;  // a build without the UI library
    GameObject& canvas = w.create("Canvas");
    addByName(canvas, "Canvas");

    GameObject& title = uiRect(w, canvas, "Title", {0.5f, 1}, {0, -60}, {1000, 110});
    Component* t = addByName(title, "Text");
    setField(t, "text", std::string("Test Scene"));
    setField(t, "fontSize", int32_t(80));
    setField(t, "bold", true);
    setField(t, "color", rgb(30, 40, 70));

    // The lap bar: a rounded frame with a horizontal fill.
    GameObject& frame = uiRect(w, canvas, "LapBarFrame", {0.5f, 1}, {0, -200}, {720, 70});
    Component* fi = addByName(frame, "Image");
    setField(fi, "sprite", std::string("rounded"));
    setField(fi, "color", Color{1, 1, 1, 0.85f});
    GameObject& fill = uiRect(w, frame, "LapBar", {0.5f, 0.5f}, {0, 0}, {690, 44});
    Component* bi = addByName(fill, "Image");
    setField(bi, "sprite", std::string("rounded"));
    setField(bi, "color", rgb(70, 190, 110));
    const FieldInfo* method = bi ? bi->typeInfo().field("fillMethod") : nullptr;
    if (method && method->kind == FieldKind::Enum) *static_cast<int32_t*>(method->address(*bi)) = 1;  // Horizontal
    setField(bi, "fillAmount", 0.5f);
    driver.progressBar = fill.ref();

    // A button that repaints the car.
    GameObject& button = uiRect(w, canvas, "PaintButton", {1, 0}, {-60, 420}, {380, 140});
    Component* img = addByName(button, "Image");
    setField(img, "sprite", std::string("rounded"));
    setField(img, "color", rgb(250, 170, 50));
    if (Component* b = addByName(button, "Button")) {
        const FieldInfo* f = b->typeInfo().field("onClick");
        if (f && f->kind == FieldKind::List && f->elementKind == FieldKind::Binding) {
            f->listResize(f->address(*b), 1);
            *static_cast<Binding*>(f->listElement(f->address(*b), 0)) = Binding{"ShowcaseDriver", "ChangeColour", {}};
        }
    }
    GameObject& label = uiRect(w, button, "Label", {0.5f, 0.5f}, {0, 0}, {380, 140});
    Component* lt = addByName(label, "Text");
    setField(lt, "text", std::string("PAINT"));
    setField(lt, "fontSize", int32_t(60));
    setField(lt, "bold", true);
    setField(lt, "color", Color::white());

    // The steering stick, bottom left.
    GameObject& stick = uiRect(w, canvas, "Joystick", {0, 0}, {60, 300}, {360, 360});
    addByName(stick, "Joystick");
}

}  // namespace

void buildShowcaseScene(World& w) {
    GameObject& env = w.create("Environment");
    auto& rs = env.addComponent<RenderSettings>();
    rs.fogColor = rgb(186, 219, 240);
    rs.fogStart = 30;
    rs.fogEnd = 90;
    rs.ambient = rgb(120, 128, 150);

    GameObject& sun = w.create("Sun");
    sun.transform().setEulerAngles({50, 35, 0});
    sun.addComponent<DirectionalLight>().intensity = 0.95f;

    auto& ground = part(w, nullptr, "Ground", PrimitiveKind::Plane, {0, 0, 0}, {120, 1, 120}, rgb(126, 186, 98));
    ground.getComponent<MeshRenderer>()->castShadows = false;
    // A ring road the car drives on.
    for (int i = 0; i < 36; ++i) {
        const float a = static_cast<float>(i) * 10.0f;
        const float r = 8.0f;
        auto& road = part(w, nullptr, "Road", PrimitiveKind::Box,
                          {std::cos(a * kDeg2Rad) * r, 0.01f, -std::sin(a * kDeg2Rad) * r}, {3.0f, 0.02f, 1.75f},
                          rgb(88, 92, 104), {0, a, 0});
        road.getComponent<MeshRenderer>()->castShadows = false;
    }

    // Props: crates, barrels, trees, a ball, people.
    const Color crate = rgb(230, 160, 70);
    part(w, nullptr, "Crate", PrimitiveKind::Box, {0, 0.75f, 0}, {1.5f, 1.5f, 1.5f}, crate, {0, 20, 0});
    part(w, nullptr, "Crate", PrimitiveKind::Box, {1.4f, 0.5f, 1.0f}, {1, 1, 1}, crate, {0, -15, 0});
    part(w, nullptr, "Crate", PrimitiveKind::Box, {0.3f, 1.95f, 0.2f}, {0.9f, 0.9f, 0.9f}, rgb(240, 190, 90), {0, 50, 0});
    part(w, nullptr, "Barrel", PrimitiveKind::Cylinder, {-2.0f, 0.6f, 1.5f}, {0.8f, 1.2f, 0.8f}, rgb(210, 60, 60));
    part(w, nullptr, "Barrel", PrimitiveKind::Cylinder, {-2.6f, 0.6f, 0.4f}, {0.8f, 1.2f, 0.8f}, rgb(60, 110, 210));
    part(w, nullptr, "Ball", PrimitiveKind::Sphere, {2.2f, 0.6f, -1.6f}, {1.2f, 1.2f, 1.2f}, rgb(250, 220, 60));
    const Vec3 trees[] = {{-12, 0, 6}, {12, 0, 4}, {-11, 0, -9}, {13, 0, -10}, {3, 0, 14}, {-4, 0, -14}, {-16, 0, -2}, {16, 0, 12}};
    for (const Vec3& t : trees) {
        GameObject& tree = w.create("Tree");
        tree.transform().setPosition(t);
        part(w, &tree, "Trunk", PrimitiveKind::Cylinder, {0, 0.6f, 0}, {0.4f, 1.2f, 0.4f}, rgb(130, 85, 50));
        part(w, &tree, "Leaves", PrimitiveKind::Cone, {0, 2.2f, 0}, {2.0f, 2.6f, 2.0f}, rgb(50, 140, 70));
    }
    const Vec3 people[] = {{3.5f, 0, 2.5f}, {4.2f, 0, 1.8f}, {-3.5f, 0, -2.8f}};
    const Color shirts[] = {rgb(240, 90, 140), rgb(90, 180, 240), rgb(160, 110, 230)};
    for (int i = 0; i < 3; ++i) {
        GameObject& p = w.create("Person");
        p.transform().setPosition(people[i]);
        part(w, &p, "Body", PrimitiveKind::Capsule, {0, 0.55f, 0}, {0.5f, 1.1f, 0.5f}, shirts[i]);
        part(w, &p, "Head", PrimitiveKind::Sphere, {0, 1.3f, 0}, {0.45f, 0.45f, 0.45f}, rgb(250, 215, 180));
    }

    // The car: a body, a cabin, four wheels, and tyre trails at the back.
    GameObject& car = w.create("Car");
    car.transform().setPosition({8, 0, 0});
    auto& driver = car.addComponent<ShowcaseDriver>();
    driver.radius = 8;
    driver.speed = 5;
    driver.angle = 200;
    part(w, &car, "Body", PrimitiveKind::Box, {0, 0.55f, 0}, {1.3f, 0.5f, 2.4f}, rgb(230, 60, 50));
    part(w, &car, "Cabin", PrimitiveKind::Box, {0, 1.0f, -0.2f}, {1.1f, 0.45f, 1.2f}, rgb(245, 245, 250));
    part(w, &car, "Bumper", PrimitiveKind::Box, {0, 0.45f, 1.25f}, {1.2f, 0.2f, 0.15f}, rgb(60, 60, 70));
    const Vec3 wheels[] = {{-0.7f, 0.3f, 0.8f}, {0.7f, 0.3f, 0.8f}, {-0.7f, 0.3f, -0.8f}, {0.7f, 0.3f, -0.8f}};
    for (const Vec3& wp : wheels)
        part(w, &car, "Wheel", PrimitiveKind::Cylinder, wp, {0.6f, 0.25f, 0.6f}, rgb(40, 40, 46), {0, 0, 90});
    for (float x : {-0.7f, 0.7f}) {
        GameObject& t = w.create("TyreTrail", &car);
        t.transform().setLocalPosition({x, 0.0f, -0.8f});
        auto& trail = t.addComponent<TrailRenderer>();
        trail.time = 2.5f;
        trail.width = 0.28f;
    }

    // A fountain of sparks with a burst at the start.
    GameObject& sparks = w.create("Sparks");
    sparks.transform().setPosition({2.5f, 0.2f, 3.0f});
    auto& ps = sparks.addComponent<ParticleSystem>();
    ps.burst = 60;
    ps.rate = 40;
    ps.startSpeed = 6;
    ps.startLifetime = 1.2f;
    ps.startSize = 0.35f;
    ps.startColor = rgb(255, 210, 60);
    ps.endColor = {1.0f, 0.35f, 0.1f, 0.0f};
    ps.endSizeScale = 0.4f;
    ps.gravity = 0.8f;
    ps.spread = 0.45f;

    // The camera rides behind and above the car.
    GameObject& cam = w.create("Main Camera");
    auto& camera = cam.addComponent<Camera>();
    camera.fieldOfView = 55;
    camera.backgroundColor = rs.fogColor;
    auto& rig = cam.addComponent<FollowCameraRig>();
    rig.target = car.ref();
    rig.offset = {0, 13, -11};
    rig.lookOffset = {0, 0, 2};
    rig.smoothing = 0.25f;

    driver.paint = car.transform().find("Body")->gameObject().ref();
    addInterface(w, driver);

    // The engine's hum, from the sound library when it is there.
    if (Component* hum = addByName(car, "AudioSource")) {
        setField(hum, "clip", std::string("engine_hum"));
        setField(hum, "loop", true);
        setField(hum, "volume", 0.4f);
        setField(hum, "playOnAwake", true);
    }
}

}  // namespace convoy
