// Interface components: canvases, rectangles and their placement, text, images, buttons, layout
// groups and labels that follow things in the world.
//
// Index (search for "--- NAME"):
//   Canvas                        scale to the screen, the safe area
//   RectTransform and placement   a rectangle inside its parent's
//   Text and Image                their fields
//   Button                        pressing, by a tap or an input script
//   layout groups                 children stacked in a row or a column
//   world labels                  placed over a thing's box on screen
//   registration                  the types for scenes
#include "platform/ui/ui.h"
#include "platform/ui/active_switch.h"

#include <cmath>

#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "platform/core/world.h"
#include "platform/app/hooks.h"
#include "platform/render/components.h"
#include "platform/render/render_system.h"
#include "platform/ui/joystick.h"
#include "platform/ui/label_placement.h"
#include "platform/ui/ui_system.h"

namespace convoy {

namespace {
// A function-local static is constructed on first use, so a setter may run during static
// initialisation. While the function is empty, WorldLabel::update falls back to the main camera.
ViewProjectionSource& viewProjectionSource() {
    static ViewProjectionSource source;
    return source;
}
std::string& spriteDir() {
    static std::string dir;
    return dir;
}
Vec2 mul(Vec2 a, Vec2 b) noexcept { return {a.x * b.x, a.y * b.y}; }

Placement screenPlacement() {
    const Rect safe = safeScreenRect();
    const float s = Canvas::scaleFor(safe.size(), {1080, 1920}, 0.5f);
    return {safe, {s, s}};
}
}  // namespace

std::vector<std::string> textAnchorNames() {
    return {"UpperLeft",   "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
            "MiddleRight", "LowerLeft",   "LowerCenter", "LowerRight"};
}

// --- Canvas --------------------------------------------------------------------------------

float Canvas::scaleFor(Vec2 screen, Vec2 reference, float match) noexcept {
    // A size of zero or less has no finite logarithm, so such input, for example a screen not
    // sized yet, gets a neutral scale.
    if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1.0f;
    const float lw = std::log2(screen.x / reference.x);
    const float lh = std::log2(screen.y / reference.y);
    // Blending logarithms lets opposite changes cancel. A 2160x960 screen against 1080x1920 gives
    // 1 and -1, which blend at 0.5 to 0 and so to scale 1; averaging the plain ratios 2 and 0.5
    // would give 1.25.
    return std::exp2(lerp(lw, lh, match));
}

Rect safeScreenRect() noexcept {
    const Input& input = Input::instance();
    const Vec2 screen = input.screenSize();
    const ScreenInsets& in = input.safeInsets();
    const Rect safe{{in.left, in.bottom}, {screen.x - in.right, screen.y - in.top}};
    // Insets that leave no room at all are a misreading: the whole screen then.
    if (safe.max.x <= safe.min.x || safe.max.y <= safe.min.y) return {{0, 0}, screen};
    return safe;
}

float Canvas::scaleFactor() const noexcept {
    return scaleFor(safeScreenRect().size(), referenceResolution, matchWidthOrHeight);
}

Placement Canvas::placement() const noexcept {
    const float s = scaleFactor();
    return {safeScreenRect(), {s, s}};
}

void Canvas::onCreate() { world().system<UiSystem>(); }
void Canvas::onEnable() { world().system<UiSystem>().addCanvas(*this); }
void Canvas::onDisable() {
    // The lookup may yield null, in which case there is no list to leave.
    if (auto* s = world().findSystem<UiSystem>()) s->removeCanvas(*this);
}

void Canvas::describe(TypeBuilder<Canvas>& t) {
    t.name("Canvas")
        .field("referenceResolution", &Canvas::referenceResolution)
        .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .field("sortOrder", &Canvas::sortOrder);
}

// --- RectTransform and placement ------------------------------------------------------------

void RectTransform::describe(TypeBuilder<RectTransform>& t) {
    t.name("RectTransform")
        .field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("pivot", &RectTransform::pivot)
        .field("sizeDelta", &RectTransform::sizeDelta)
        .field("anchoredPosition", &RectTransform::anchoredPosition);
}

Placement RectTransform::placement() const { return placementOf(gameObject()); }

Placement placeInParent(const GameObject& object, const Placement& parent) {
    // A canvas starts afresh: the parent's placement and the canvas object's own RectTransform and
    // Transform are ignored, even when it is nested in another UI object.
    if (const Canvas* c = object.getComponent<Canvas>()) return c->placement();

    // Without a RectTransform an object fills its parent.
    Vec2 anchorMin{0, 0}, anchorMax{1, 1}, pivot{0.5f, 0.5f}, sizeDelta{0, 0}, position{0, 0};
    const RectTransform* rt = object.getComponent<RectTransform>();
    if (rt) {
        anchorMin = rt->anchorMin;
        anchorMax = rt->anchorMax;
        pivot = rt->pivot;
        sizeDelta = rt->sizeDelta;
        position = rt->anchoredPosition;
    }
    const Vec2 s = parent.scale;
    Rect r;
    const GameObject* p = object.transform().parentObject();
    const LayoutGroup* group = p ? p->getComponent<LayoutGroup>() : nullptr;
    const WorldLabel* label = object.getComponent<WorldLabel>();
    // The group takes precedence over a world label and the anchors, but a disabled group or a
    // child without a RectTransform falls through to the other branches. The pivot still matters
    // afterwards, for the local scale.
    if (rt && group && group->enabled()) {
        r = group->childRect(object, parent);
    } else if (label && label->enabled() && label->hasScreenPoint()) {
        // The anchors add nothing to the size here, so a label without a RectTransform gets an
        // empty rect at its point. Visibility is not consulted.
        const Vec2 size = mul(sizeDelta, s);
        r.min = label->screenPoint() - mul(size, pivot);
        r.max = r.min + size;
    } else {
        const Vec2 psize = parent.rect.size();
        const Vec2 cornerMin = parent.rect.min + mul(anchorMin, psize);
        const Vec2 cornerMax = parent.rect.min + mul(anchorMax, psize);
        // For a parent spanning 0 to 1000, anchors 0.25 and 0.75, sizeDelta 20, pivot 0.5 and
        // scale 1, the corners are 250 and 750, the size is 520 and the pivot point is 500, so the
        // rect spans 240 to 760.
        const Vec2 size = (cornerMax - cornerMin) + mul(sizeDelta, s);
        const Vec2 pivotPoint = cornerMin + mul(cornerMax - cornerMin, pivot) + mul(position, s);
        r.min = pivotPoint - mul(size, pivot);
        r.max = r.min + size;
    }

    // The Transform's own offset and scale, about the pivot.
    const Vec3 lp = object.transform().localPosition();
    const Vec3 ls = object.transform().localScale();
    const Vec2 localScale{ls.x, ls.y};
    // Found again from the rect because the layout branch yields no pivot point. A rect from 0 to
    // 100 with pivot 0.5 and local scale 2 becomes -50 to 150. The offset uses the parent's scale,
    // so the object's own local scale does not stretch its movement.
    const Vec2 pivotPoint = r.min + mul(r.size(), pivot) + mul(Vec2{lp.x, lp.y}, s);
    const Vec2 size = mul(r.size(), localScale);
    Placement out;
    out.rect.min = pivotPoint - mul(size, pivot);
    out.rect.max = out.rect.min + size;
    // Children take their sizes and offsets from this scale, so they grow along with the object.
    out.scale = mul(s, localScale);
    return out;
}

Placement placementOf(const GameObject& object) {
    // Walk up to the nearest canvas, then place back down.
    constexpr int kMaxDepth = 64;
    const GameObject* chain[kMaxDepth];
    int n = 0;
    const GameObject* o = &object;
    while (o && n < kMaxDepth) {
        chain[n++] = o;
        // The canvas is stored before the walk stops, so it is the first object placed on the way
        // down. Ancestors above it have no influence.
        if (o->getComponent<Canvas>()) break;
        o = o->transform().parentObject();
    }
    Placement p = screenPlacement();
    // The chain runs from the object upwards, so it is replayed backwards: a parent must be placed
    // before its child.
    for (int i = n - 1; i >= 0; --i) p = placeInParent(*chain[i], p);
    return p;
}

// --- Text and Image -------------------------------------------------------------------------

void Text::describe(TypeBuilder<Text>& t) {
    t.name("Text")
        .field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("color", &Text::color)
        .field("alignment", &Text::alignment, textAnchorNames())
        .field("bold", &Text::bold)
        .field("wrap", &Text::wrap)
        .field("outlineWidth", &Text::outlineWidth)
        .field("outlineColor", &Text::outlineColor);
}

void Image::describe(TypeBuilder<Image>& t) {
    t.name("Image")
        .field("sprite", &Image::sprite)
        .field("color", &Image::color)
        .field("fillMethod", &Image::fillMethod, {"None", "Horizontal", "Vertical", "Radial360"})
        .field("fillAmount", &Image::fillAmount)
        .field("fillOrigin", &Image::fillOrigin)
        .field("fillClockwise", &Image::fillClockwise);
}

// --- Button ---------------------------------------------------------------------------------

bool Button::press() {
    if (!isActiveAndEnabled() || !interactable) return false;
    traceEvent("ui.click").field("button", gameObject().name());
    // Hooks may add to either list while we run; index loops see a consistent count.
    const int bindings = onClick.count();
    // The starting count leaves bindings added by a hook for the next press, and the live count
    // ends the loop early if a hook removes some.
    for (int i = 0; i < bindings && i < onClick.count(); ++i) {
        // A copy, so a hook that edits onClick does not alter the binding being invoked.
        const Binding b = onClick[static_cast<size_t>(i)];
        if (!b.empty()) b.invoke();
    }
    const size_t listeners = listeners_.size();
    for (size_t i = 0; i < listeners && i < listeners_.size(); ++i) {
        // Copied because a listener may call addListener or removeAllListeners, which can move or
        // destroy the stored function while it runs. State a listener captures by value therefore
        // does not carry over between presses.
        auto fn = listeners_[i];
        if (fn) fn();
    }
    return true;
}

void Button::describe(TypeBuilder<Button>& t) {
    t.name("Button").field("interactable", &Button::interactable).field("onClick", &Button::onClick);
}

bool pressButtonOn(GameObject& object) {
    Button* b = object.getComponent<Button>();
    return b && b->press();
}

// --- layout groups -------------------------------------------------------------------------

Rect LayoutGroup::childRect(const GameObject& child, const Placement& group) const {
    const Vec2 s = group.scale;
    Rect inner = group.rect;
    inner.min.x += paddingLeft * s.x;
    inner.max.x -= paddingRight * s.x;
    inner.max.y -= paddingTop * s.y;
    inner.min.y += paddingBottom * s.y;

    const bool vert = vertical();
    const float gap = spacing * (vert ? s.y : s.x);
    float total = 0, before = 0;
    Vec2 childSize{};
    int n = 0;
    for (const GameObject* c : gameObject().transform().children()) {
        // A skipped child takes neither room nor a gap. If it is the one asked about, its offset
        // and own size stay zero.
        if (!c->activeSelf()) continue;
        const RectTransform* rt = c->getComponent<RectTransform>();
        if (!rt) continue;
        const Vec2 size = mul(rt->sizeDelta, s);
        // The gap is added before the offset is recorded. Heights 100, 50 and 30 with a gap of 10
        // put the third child at offset 170 in a total of 200. The loop goes on past the requested
        // child because alignment needs the full total.
        if (n > 0) total += gap;
        if (c == &child) {
            before = total;
            childSize = size;
        }
        total += vert ? size.y : size.x;
        ++n;
    }

    // LowerCenter has the value 7, which gives row 2 and column 1. Reordering TextAnchor would
    // break this split.
    const int a = static_cast<int>(childAlignment);
    const int row = a / 3;     // 0 upper, 1 middle, 2 lower
    const int column = a % 3;  // 0 left, 1 centre, 2 right
    Rect r;
    if (vert) {
        float top = inner.max.y;
        // y points up, so children descend from the top. With an inner rect from 0 to 400 and a
        // total of 200, the block starts at 300; a 30-high child at offset 170 then spans 100 to
        // 130.
        if (row == 1) top = inner.center().y + total * 0.5f;
        if (row == 2) top = inner.min.y + total;
        // A stretched child is as wide as the inner rect, so the three column choices below give
        // the same left edge.
        const float w = childForceExpand ? inner.size().x : childSize.x;
        float left = inner.min.x;
        if (column == 1) left = inner.center().x - w * 0.5f;
        if (column == 2) left = inner.max.x - w;
        r.max = {left + w, top - before};
        r.min = {left, top - before - childSize.y};
    } else {
        // The mirror of the vertical case: the column now places the whole block and the row
        // places the single child across it.
        float left = inner.min.x;
        if (column == 1) left = inner.center().x - total * 0.5f;
        if (column == 2) left = inner.max.x - total;
        const float h = childForceExpand ? inner.size().y : childSize.y;
        float top = inner.max.y;
        if (row == 1) top = inner.center().y + h * 0.5f;
        if (row == 2) top = inner.min.y + h;
        r.min = {left + before, top - h};
        r.max = {left + before + childSize.x, top};
    }
    return r;
}

// Registers the fields both groups inherit. It is a template because the builder is typed by the
// concrete group, and LayoutGroup itself is abstract.
template <class T>
static void describeLayout(TypeBuilder<T>& t) {
    t.field("spacing", &T::spacing)
        .field("paddingLeft", &T::paddingLeft)
        .field("paddingRight", &T::paddingRight)
        .field("paddingTop", &T::paddingTop)
        .field("paddingBottom", &T::paddingBottom)
        .field("childAlignment", &T::childAlignment, textAnchorNames())
        .field("childForceExpand", &T::childForceExpand);
}

void VerticalLayoutGroup::describe(TypeBuilder<VerticalLayoutGroup>& t) {
    t.name("VerticalLayoutGroup");
    describeLayout(t);
}

void HorizontalLayoutGroup::describe(TypeBuilder<HorizontalLayoutGroup>& t) {
    t.name("HorizontalLayoutGroup");
    describeLayout(t);
}

// --- world labels ---------------------------------------------------------------------------

namespace {

bool labelViewProjection(World& w, Mat4& vp) {
    if (const auto& source = viewProjectionSource()) return source(vp);
    const Camera* cam = mainCamera(w);
    if (!cam) return false;
    vp = cam->projectionMatrix(RenderSystem::viewAspect()) * cam->viewMatrix();
    return true;
}

// Clip coordinates by hand: w tells what lies behind the camera.
Vec3 clipXyw(const Mat4& vp, Vec3 p) noexcept {
    auto row = [&](int r) { return vp.at(r, 0) * p.x + vp.at(r, 1) * p.y + vp.at(r, 2) * p.z + vp.at(r, 3); };
    return {row(0), row(1), row(3)};
}

// Grows `box` by the screen points of the active meshes of `o` and below that lie in front
// of the camera; `any` tells whether there was one.
void meshScreenBox(const GameObject& o, const Mat4& vp, Vec2 screen, Rect& box, bool& any) {
    if (!o.activeInHierarchy()) return;
    if (const MeshRenderer* m = o.getComponent<MeshRenderer>(); m && m->enabled()) {
        const Bounds b = m->worldBounds();
        for (int i = 0; i < 8; ++i) {
            const Vec3 corner{i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z};
            const Vec3 c = clipXyw(vp, corner);
            if (c.z <= 1e-6f) continue;
            const Vec2 q{(c.x / c.z * 0.5f + 0.5f) * screen.x, (c.y / c.z * 0.5f + 0.5f) * screen.y};
            box = any ? Rect{{std::min(box.min.x, q.x), std::min(box.min.y, q.y)},
                             {std::max(box.max.x, q.x), std::max(box.max.y, q.y)}}
                      : Rect{q, q};
            any = true;
        }
    }
    for (const GameObject* child : o.transform().children()) meshScreenBox(*child, vp, screen, box, any);
}

}  // namespace

bool WorldLabel::update() {
    const GameObject* p = gameObject().transform().parentObject();
    return update(p ? placementOf(*p) : screenPlacement());
}

bool WorldLabel::update(const Placement& parent) {
    GameObject* t = target.get();
    if (!t) return false;
    Mat4 vp;
    if (!labelViewProjection(world(), vp)) return false;
    const Vec3 c = clipXyw(vp, t->transform().position() + offset);
    if (c.z <= 1e-6f) {
        visible_ = false;
        return true;
    }
    const Vec2 screen = Input::instance().screenSize();
    point_ = {(c.x / c.z * 0.5f + 0.5f) * screen.x, (c.y / c.z * 0.5f + 0.5f) * screen.y};
    hasPoint_ = true;
    // The target itself out of view: its label would hang at the screen's edge, over
    // whatever the interface keeps there.
    const Vec3 q = clipXyw(vp, t->transform().position());
    visible_ = q.z > 1e-6f && std::fabs(q.x) <= q.z && std::fabs(q.y) <= q.z;
    if (!visible_) return true;

    constexpr int kMaxAvoid = 16;
    Rect rects[kMaxAvoid];
    int n = 0;
    for (const Ref<GameObject>& ref : avoid) {
        const GameObject* o = ref.get();
        if (!o || !o->activeInHierarchy() || n == kMaxAvoid) continue;
        if (o->getComponent<RectTransform>()) {
            rects[n++] = placementOf(*o).rect;
            continue;
        }
        bool any = false;
        meshScreenBox(*o, vp, screen, rects[n], any);
        if (any) ++n;
    }
    const RectTransform* rt = gameObject().getComponent<RectTransform>();
    const Vec2 size = mul(rt ? rt->sizeDelta : Vec2{}, parent.scale);
    const Vec2 pivot = rt ? rt->pivot : Vec2{0.5f, 0.5f};
    const Vec2 margin = parent.scale * screenMargin;
    const Rect wanted{point_ - mul(size, pivot), point_ - mul(size, pivot) + size};
    const Rect placed = placeLabelClear(wanted, {margin, screen - margin}, rects, n);
    point_ = placed.min + mul(size, pivot);
    return true;
}

void WorldLabel::describe(TypeBuilder<WorldLabel>& t) {
    t.name("WorldLabel")
        .field("target", &WorldLabel::target)
        .field("offset", &WorldLabel::offset)
        .field("avoid", &WorldLabel::avoid)
        .field("screenMargin", &WorldLabel::screenMargin);
}

// Passing an empty function restores the main camera.
void setViewProjectionSource(ViewProjectionSource source) { viewProjectionSource() = std::move(source); }
void setSpriteDirectory(std::string dir) { spriteDir() = std::move(dir); }
// Worked out anew on every call, so a later setSpriteDirectory changes the next result. An empty
// directory counts as not set.
std::string spriteDirectory() {
    if (!spriteDir().empty()) return spriteDir();
    const auto& assets = app::runInfo().assets;
    return assets.empty() ? std::string("assets/sprites") : (assets / "sprites").string();
}

// --- registration ---------------------------------------------------------------------------

void registerUiTypes() {
    auto& r = TypeRegistry::instance();
    r.add<Canvas>();
    r.add<RectTransform>();
    r.add<Text>();
    r.add<Image>();
    r.add<Button>();
    r.add<VerticalLayoutGroup>();
    r.add<HorizontalLayoutGroup>();
    r.add<WorldLabel>();
    r.add<Joystick>();
    r.add<ActiveSwitch>();
    // Goes straight to press(), with no hit test here and without touching held_, so a button
    // covered by another can still be tapped. The result tells the caller whether the press ran.
    app::setTapHandler([](GameObject& o) { return pressButtonOn(o); });
}

}  // namespace convoy
