#pragma once
// On-screen interface: a canvas scaled from a 1080x1920 reference, rects, texts, images,
// buttons, layout containers, labels that follow 3D objects, and the on-screen joystick
// (in joystick.h). Everything here works the same with and without a window: rects,
// layouts, presses and joystick values never depend on the GPU; only drawing does.
//
// Coordinates: screen pixels as in platform/core/input.h (window pixels, origin
// bottom-left, y up). Canvas units are reference pixels; one canvas unit is
// Canvas::scaleFactor() screen pixels.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/list.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/math/math.h"

namespace convoy {

struct Rect {
    Vec2 min{};
    Vec2 max{};
    Vec2 size() const noexcept { return max - min; }
    Vec2 center() const noexcept { return (min + max) * 0.5f; }
    bool contains(Vec2 p) const noexcept { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Where a UI object sits on screen: its rect in screen pixels and how many screen pixels
// one of its canvas units takes (the canvas scale times the local scales above it).
struct Placement {
    Rect rect;
    Vec2 scale{1, 1};
};

// The screen less its safe-area insets (Input::safeInsets()): where canvases lay out.
Rect safeScreenRect() noexcept;

// The root of a UI tree. Its rect is the screen's safe area (safeScreenRect()), which its
// scale follows too.
class Canvas : public Component {
public:
    Vec2 referenceResolution{1080, 1920};
    // 0 scales with the width, 1 with the height, between: a blend in log space.
    float matchWidthOrHeight = 0.5f;
    int32_t sortOrder = 0;  // higher draws on top

    // scale = 2 ^ lerp(log2(screen.x / ref.x), log2(screen.y / ref.y), match)
    static float scaleFor(Vec2 screen, Vec2 reference, float match) noexcept;
    float scaleFactor() const noexcept;
    Placement placement() const noexcept;

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;

    static void describe(TypeBuilder<Canvas>& t);
};

// The rect of a UI object, relative to its parent's rect (the canvas's for its children).
//   anchor corners  = parent.min + anchorMin/anchorMax * parent.size
//   size            = (anchorMaxCorner - anchorMinCorner) + sizeDelta * scale
//   pivot point     = anchorMinCorner + (anchorMaxCorner - anchorMinCorner) * pivot
//                     + anchoredPosition * scale
//   rect.min        = pivot point - size * pivot
// The object's Transform adds to this: its local position (x, y, in canvas units) moves
// the rect and its local scale (x, y) scales it about the pivot and everything inside,
// so animation clips that move or scale a UI object show on screen.
// Under a layout group the group places the rect instead of the anchors (see below).
class RectTransform : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 sizeDelta{100, 100};
    Vec2 anchoredPosition{};

    // The placement computed now from the parents (walks up to the canvas).
    Placement placement() const;
    Rect screenRect() const { return placement().rect; }

    static void describe(TypeBuilder<RectTransform>& t);
};

// Places `object` inside its parent's placement (anchors, layout group, world label).
Placement placeInParent(const GameObject& object, const Placement& parent);
// The placement of any UI object (screen placement when it has no canvas above it).
Placement placementOf(const GameObject& object);

enum class TextAnchor : int32_t {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
std::vector<std::string> textAnchorNames();

class Text : public Component {
public:
    std::string text;
    int32_t fontSize = 40;  // canvas units (em size)
    Color color{0.1f, 0.1f, 0.1f, 1};
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    bool wrap = true;  // break lines at spaces to fit the rect's width
    // A rim drawn behind the glyphs, so the text reads on any ground (0: none).
    float outlineWidth = 0;  // canvas units
    Color outlineColor{0, 0, 0, 1};

    static void describe(TypeBuilder<Text>& t);
};

enum class FillMethod : int32_t { None, Horizontal, Vertical, Radial360 };

// A coloured rect, optionally with a sprite. Built-in sprites: "" (plain), "rounded"
// (rounded panel, corners stay round at any size), "circle", "ring", "arrow" (points up);
// any other name is assets/sprites/<name>.png.
// Fill: Horizontal keeps the part from the origin edge (0 left, 1 right) up to fillAmount
// of the width; Vertical likewise (0 bottom, 1 top); Radial360 keeps a pie slice of
// fillAmount turns starting at the origin (0 bottom, 1 right, 2 top, 3 left), clockwise
// when fillClockwise.
class Image : public Component {
public:
    std::string sprite;
    Color color = Color::white();
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1.0f;
    int32_t fillOrigin = 0;
    bool fillClockwise = true;

    // Writes the fill amount limited to 0..1 (code may also write the field; drawing clamps).
    void setFillAmount(float amount) noexcept { fillAmount = clamp01(amount); }

    static void describe(TypeBuilder<Image>& t);
};

// A control. press() runs, in order, every binding of onClick (the hook on the first
// active component of that type in the scene), then every code listener. It does nothing
// and returns false when the button is not active and enabled or not interactable.
// Pointer presses: the pointer going down over the topmost button (or joystick) holds
// it; the press happens when the pointer is released still inside that button's rect.
// A press and a release in the same frame count as a click.
class Button : public Component {
public:
    bool interactable = true;
    List<Binding> onClick;

    bool press();
    void addListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
    void removeAllListeners() { listeners_.clear(); }
    bool held() const noexcept { return held_; }  // the pointer is down on it

    static void describe(TypeBuilder<Button>& t);

private:
    friend class UiSystem;
    std::vector<std::function<void()>> listeners_;
    bool held_ = false;
};

// Lays out the active children that have a RectTransform, in sibling order: vertical
// from the top down, horizontal from the left. Children keep their own sizeDelta
// (times the scale); childAlignment places the block of children inside the padded rect
// and each child across it. Reordering siblings reorders them on screen.
class LayoutGroup : public Component {
public:
    float spacing = 0;
    float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    // Stretch each child across the group (width for vertical, height for horizontal).
    bool childForceExpand = false;

    virtual bool vertical() const noexcept = 0;
    // The rect of `child` (a direct child) given the group's own placement.
    Rect childRect(const GameObject& child, const Placement& group) const;
};

class VerticalLayoutGroup : public LayoutGroup {
public:
    bool vertical() const noexcept override { return true; }
    static void describe(TypeBuilder<VerticalLayoutGroup>& t);
};

class HorizontalLayoutGroup : public LayoutGroup {
public:
    bool vertical() const noexcept override { return false; }
    static void describe(TypeBuilder<HorizontalLayoutGroup>& t);
};

// Keeps its object's rect over a 3D object: each frame (before drawing) the target's
// position + offset goes through the main camera's view-projection to the screen, and the
// object's pivot is placed there (its sizeDelta keeps the size). Behind the camera, or
// with the target itself outside the view, the label is not drawn. Without a camera (or a target) it stays where it last was
// (or where its anchors put it).
// The rect is then moved as little as it takes (placeLabelClear) to lie screenMargin
// canvas units inside the screen and clear of every active object of `avoid`: a UI object
// by its rect, a 3D object by the screen box of its active meshes (its children's too).
class WorldLabel : public Component {
public:
    Ref<GameObject> target;
    Vec3 offset{0, 2, 0};
    List<Ref<GameObject>> avoid;
    float screenMargin = 12;

    bool hasScreenPoint() const noexcept { return hasPoint_; }
    bool visible() const noexcept { return visible_; }
    Vec2 screenPoint() const noexcept { return point_; }
    // Recomputes the point now; false when there is no camera or target. `parent` is the
    // placement the label's rect is laid in (its parent's).
    bool update(const Placement& parent);
    bool update();

    static void describe(TypeBuilder<WorldLabel>& t);

private:
    bool hasPoint_ = false;
    bool visible_ = true;
    Vec2 point_{};
};

// Overrides where WorldLabel gets the camera's world-to-clip matrix (tests, tools); by
// default it is the renderer's main camera. Return false for "no camera".
using ViewProjectionSource = std::function<bool(Mat4& viewProjection)>;
void setViewProjectionSource(ViewProjectionSource source);

// Where sprite PNGs are read from: the directory set here, else <assets>/sprites of the
// run (--assets), else "assets/sprites".
void setSpriteDirectory(std::string dir);
std::string spriteDirectory();

// Presses the Button on `object` (scripted taps). False when it has none or it cannot be pressed.
bool pressButtonOn(GameObject& object);

// Adds every UI component to the TypeRegistry and hooks scripted taps to buttons.
void registerUiTypes();

}  // namespace convoy
