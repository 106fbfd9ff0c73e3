#pragma once
// The UI pass: once per frame, after the 3D pass, it places every UI object, handles the
// pointer (buttons and joysticks) and, when a GL context is current, draws.
#include <memory>
#include <vector>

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

    // Places every UI object of the active canvases (also updates world labels).
    void collect();
    // Handles this frame's pointer edges against the last collect(); true when a press happened.
    bool handlePointer();
    const std::vector<Element>& elements() const noexcept { return elements_; }
    // The topmost button or joystick whose rect contains the point (null when none).
    const Element* hitTest(Vec2 point) const;

    void addCanvas(Canvas& c);
    void removeCanvas(Canvas& c);

private:
    void visit(GameObject& o, const Placement& parent, Canvas* canvas);

    std::vector<Ref<Canvas>> canvases_;
    std::vector<Canvas*> sorted_;
    std::vector<Element> elements_;
    Ref<Button> heldButton_;
    Ref<Joystick> heldJoystick_;
    // The app's notice, drawn over everything (an element of no object).
    Image noticeBack_;
    Text noticeText_;
    std::unique_ptr<UiRenderer> renderer_;
    bool rendererFailed_ = false;
};

}  // namespace convoy
