#include "platform/ui/ui_system.h"

#include <algorithm>

#include "platform/app/hooks.h"
#include "platform/core/input.h"
#include "platform/ui/draw.h"

namespace convoy {

UiSystem::UiSystem() = default;
UiSystem::~UiSystem() = default;

void UiSystem::addCanvas(Canvas& c) {
    const Ref<Canvas> r(&c);
    if (std::find(canvases_.begin(), canvases_.end(), r) == canvases_.end()) canvases_.push_back(r);
}

void UiSystem::removeCanvas(Canvas& c) {
    const Ref<Canvas> r(&c);
    canvases_.erase(std::remove(canvases_.begin(), canvases_.end(), r), canvases_.end());
}

void UiSystem::sceneUnloaded() {
    heldButton_ = {};
    heldJoystick_ = {};
    elements_.clear();
}

void UiSystem::visit(GameObject& o, const Placement& parent, Canvas* canvas) {
    if (!o.activeInHierarchy()) return;
    if (auto* label = o.getComponent<WorldLabel>(); label && label->enabled()) {
        label->update(parent);
        if (!label->visible()) return;
    }
    Element e;
    e.object = &o;
    e.placement = placeInParent(o, parent);
    if (Canvas* c = o.getComponent<Canvas>(); c && c->enabled()) canvas = c;
    e.canvas = canvas;
    auto pick = [](auto* c) { return c && c->enabled() ? c : nullptr; };
    e.image = pick(o.getComponent<Image>());
    e.text = pick(o.getComponent<Text>());
    e.button = pick(o.getComponent<Button>());
    e.joystick = pick(o.getComponent<Joystick>());
    elements_.push_back(e);
    const Placement mine = e.placement;
    for (GameObject* child : o.transform().children()) visit(*child, mine, canvas);
}

void UiSystem::collect() {
    elements_.clear();
    sorted_.clear();
    canvases_.erase(std::remove_if(canvases_.begin(), canvases_.end(), [](const Ref<Canvas>& r) { return !r.get(); }),
                    canvases_.end());
    for (const Ref<Canvas>& r : canvases_)
        if (Canvas* c = r.get(); c && c->isActiveAndEnabled()) sorted_.push_back(c);
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
    for (Canvas* c : sorted_) {
        // A canvas inside another one is drawn as part of its parent's tree.
        const GameObject* p = c->gameObject().transform().parentObject();
        if (p && p->getComponentInParent<Canvas>()) continue;
        visit(c->gameObject(), c->placement(), c);
    }
}

const UiSystem::Element* UiSystem::hitTest(Vec2 point) const {
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        const bool button = it->button && it->button->interactable;
        if ((button || it->joystick) && it->placement.rect.contains(point)) return &*it;
    }
    return nullptr;
}

bool UiSystem::handlePointer() {
    const PointerState& p = Input::instance().pointer();
    bool pressedSomething = false;
    auto placementOfJoystick = [&](const Joystick& j) -> const Placement* {
        for (const Element& e : elements_)
            if (e.joystick == &j) return &e.placement;
        return nullptr;
    };
    if (p.pressed) {
        if (Button* b = heldButton_.get()) b->held_ = false;
        heldButton_ = {};
        if (Joystick* j = heldJoystick_.get()) j->endDrag();
        heldJoystick_ = {};
        if (const Element* hit = hitTest(p.position)) {
            if (hit->button && hit->button->interactable) {
                heldButton_ = Ref<Button>(hit->button);
                hit->button->held_ = true;
            } else if (hit->joystick) {
                heldJoystick_ = Ref<Joystick>(hit->joystick);
                hit->joystick->beginDrag(p.position, hit->placement);
            }
        }
    }
    if (Joystick* j = heldJoystick_.get()) {
        const Placement* area = placementOfJoystick(*j);
        if (!area || !j->isActiveAndEnabled()) {
            j->endDrag();
            heldJoystick_ = {};
        } else if (p.down) {
            j->drag(p.position, *area);
        }
    }
    if (p.released || !p.down) {
        if (Joystick* j = heldJoystick_.get()) j->endDrag();
        heldJoystick_ = {};
        if (Button* b = heldButton_.get()) {
            b->held_ = false;
            if (p.released) {
                // Released inside its current rect: that's a click.
                for (const Element& e : elements_) {
                    if (e.button == b && e.placement.rect.contains(p.position)) {
                        pressedSomething = b->press();
                        break;
                    }
                }
            }
        }
        heldButton_ = {};
    }
    return pressedSomething;
}

void UiSystem::present(float) {
    collect();
    // A click may show, hide or move things: place again before drawing.
    if (handlePointer()) collect();
    if (rendererFailed_ || !UiRenderer::contextAvailable()) return;
    if (!renderer_) {
        renderer_ = std::make_unique<UiRenderer>();
        if (!renderer_->init()) {
            rendererFailed_ = true;
            renderer_.reset();
            return;
        }
    }
    const std::string& notice = app::notice();
    if (notice.empty()) {
        renderer_->draw(elements_, Input::instance().screenSize());
        return;
    }
    // A dark strip near the top, sized like the game's own canvases (1080 x 1920 reference).
    const Rect safe = safeScreenRect();
    const float k = Canvas::scaleFor(safe.size(), {1080, 1920}, 0.5f);
    const float margin = 40 * k, height = 110 * k;
    Element e;
    e.placement.rect = {{safe.min.x + margin, safe.max.y - margin - height}, {safe.max.x - margin, safe.max.y - margin}};
    e.placement.scale = {k, k};
    noticeBack_.sprite = "rounded";
    noticeBack_.color = {0.08f, 0.08f, 0.1f, 0.85f};
    if (noticeText_.text != notice) noticeText_.text = notice;
    noticeText_.fontSize = 48;
    noticeText_.color = {1, 0.85f, 0.35f, 1};
    noticeText_.bold = true;
    e.image = &noticeBack_;
    e.text = &noticeText_;
    elements_.push_back(e);
    renderer_->draw(elements_, Input::instance().screenSize());
    elements_.pop_back();
}

}  // namespace convoy
