#pragma once
// The UI pass: once per frame, after the 3D pass, it places the UI objects (again only where
// something a placement reads has changed), handles the pointer (buttons and joysticks) and,
// when a GL context is current, draws.
#include <memory>
#include <vector>

#include "platform/core/input.h"
#include "platform/core/world.h"
#include "platform/ui/joystick.h"
#include "platform/ui/ui.h"

namespace convoy {

class UiRenderer;

class UiSystem : public WorldSystem {
public:
    UiSystem();
    ~UiSystem() override;

    int presentOrder() const override { return 200; }
    void present(float frameSeconds) override;
    void sceneUnloaded() override;

    // One UI object as placed this frame, in drawing order (later ones are on top).
    struct Element {
        GameObject* object = nullptr;
        Placement placement;
        Canvas* canvas = nullptr;
        Image* image = nullptr;
        Text* text = nullptr;
        Button* button = nullptr;
        Joystick* joystick = nullptr;
    };

    // Places every UI object of the active canvases (also updates world labels). When the
    // objects, their components and the screen are as last time, only the objects whose own
    // inputs changed (or whose parent's did) are placed again.
    void collect();
    // How many objects have been placed so far: an unchanged frame adds none.
    uint64_t placementsDone() const noexcept { return placementsDone_; }
    // Handles this frame's pointer edges against the last collect(); true when a press happened.
    bool handlePointer();
    const std::vector<Element>& elements() const noexcept { return elements_; }
    // The topmost button or joystick whose rect contains the point (null when none).
    const Element* hitTest(Vec2 point) const;

    void addCanvas(Canvas& c);
    void removeCanvas(Canvas& c);

private:
    // What the placement of one visited object reads of the object itself; when equal to last
    // frame's, its rect is last frame's (given the same parent rect).
    struct PlacementInputs {
        uint32_t transformChanges = 0;
        Vec2 anchorMin{}, anchorMax{}, pivot{}, sizeDelta{}, anchoredPosition{};
        Vec2 referenceResolution{};
        float matchWidthOrHeight = 0;
        float spacing = 0, paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
        TextAnchor childAlignment = TextAnchor::UpperLeft;
        bool childForceExpand = false;
        bool operator==(const PlacementInputs&) const = default;
    };
    // The components a placement reads; they stay while the object's tree is unchanged.
    struct PlacementSources {
        const Transform* transform = nullptr;
        const RectTransform* rect = nullptr;
        const Canvas* canvas = nullptr;
        const LayoutGroup* group = nullptr;
    };
    // One object visited by the last full pass, in visiting order.
    struct Node {
        GameObject* object = nullptr;
        PlacementSources sources;
        int element = -1;             // index in elements_; -1 for a label hidden this frame
        int parent = -1;              // index of the parent's node; -1 for a canvas at the top
        Canvas* topCanvas = nullptr;  // the canvas at the top, for those
        WorldLabel* label = nullptr;
        bool laysOutChildren = false;  // has an enabled layout group
        PlacementInputs inputs;
        bool hasPoint = false;
        Vec2 point{};
        bool changed = false;          // this frame, its own inputs
        bool childrenChanged = false;  // this frame, a child's size under its layout group
        bool placedAgain = false;      // this frame
    };
    // The whole scene pass that builds elements_ and nodes_.
    void collectAll();
    // Re-places what changed in last frame's elements; false when the set of elements itself
    // may have changed (a label shown or hidden), and the whole pass must run.
    bool updateChanged();
    bool sameScene();
    // The shape of the trees the whole pass walks (objects, their activity, components and
    // children, in visiting order), so a tree whose counter moved can be checked unchanged
    // (rows moved away and back within a frame) without a whole pass.
    void recordShape(const GameObject& o);
    bool sameShape(const GameObject& o, size_t& at, size_t& node) const;
    bool sameShapes() const;
    void visit(GameObject& o, int parentNode, const Placement& parent, Canvas* canvas);
    static PlacementSources sourcesOf(const GameObject& o);
    static PlacementInputs inputsOf(const PlacementSources& from);
    static void readLabel(Node& n);
    Placement place(const GameObject& o, const Placement& parent);

    std::vector<Ref<Canvas>> canvases_;
    std::vector<Canvas*> sorted_;
    std::vector<Element> elements_;
    std::vector<Node> nodes_;
    std::vector<uintptr_t> shape_;
    // The scene-wide inputs of the last full pass.
    struct CanvasSeen {
        Ref<Canvas> canvas;
        int32_t sortOrder = 0;
        uint64_t treeChanges = 0;
    };
    std::vector<CanvasSeen> lastCanvases_;
    uint64_t lastWholeSceneChanges_ = 0;
    Vec2 lastScreen_{};
    ScreenInsets lastInsets_{};
    bool haveLayout_ = false;
    uint64_t placementsDone_ = 0;
    Ref<Button> heldButton_;
    Ref<Joystick> heldJoystick_;
    // The app's notice, drawn over everything (an element of no object).
    Image noticeBack_;
    Text noticeText_;
    std::unique_ptr<UiRenderer> renderer_;
    bool rendererFailed_ = false;
};

}  // namespace convoy
