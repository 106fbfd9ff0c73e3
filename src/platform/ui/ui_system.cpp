#include "platform/ui/ui_system.h"

#include <algorithm>

#include "platform/app/hooks.h"
#include "platform/core/input.h"
#include "platform/ui/draw.h"

namespace convoy {

namespace {
// A canvas inside another one is drawn as part of its parent's tree.
bool insideAnotherCanvas(const Canvas& c) {
    const GameObject* p = c.gameObject().transform().parentObject();
    return p && p->getComponentInParent<Canvas>();
}
}  // namespace

UiSystem::UiSystem() = default;
UiSystem::~UiSystem() = default;

void UiSystem::addCanvas(Canvas& c) {
    const Ref<Canvas> r(&c);
    // A canvas added twice keeps one entry, otherwise its whole tree would be placed and drawn
    // twice.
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
    nodes_.clear();
    haveLayout_ = false;
}

UiSystem::PlacementSources UiSystem::sourcesOf(const GameObject& o) {
    return {&o.transform(), o.getComponent<RectTransform>(), o.getComponent<Canvas>(), o.getComponent<LayoutGroup>()};
}

UiSystem::PlacementInputs UiSystem::inputsOf(const PlacementSources& from) {
    PlacementInputs in;
    in.transformChanges = from.transform->changeCount();
    if (const RectTransform* rt = from.rect) {
        in.anchorMin = rt->anchorMin;
        in.anchorMax = rt->anchorMax;
        in.pivot = rt->pivot;
        in.sizeDelta = rt->sizeDelta;
        in.anchoredPosition = rt->anchoredPosition;
    }
    if (const Canvas* c = from.canvas) {
        in.referenceResolution = c->referenceResolution;
        in.matchWidthOrHeight = c->matchWidthOrHeight;
    }
    if (const LayoutGroup* g = from.group) {
        in.spacing = g->spacing;
        in.paddingLeft = g->paddingLeft;
        in.paddingRight = g->paddingRight;
        in.paddingTop = g->paddingTop;
        in.paddingBottom = g->paddingBottom;
        in.childAlignment = g->childAlignment;
        in.childForceExpand = g->childForceExpand;
    }
    return in;
}

void UiSystem::readLabel(Node& n) {
    n.hasPoint = n.label->hasScreenPoint();
    n.point = n.label->screenPoint();
}

Placement UiSystem::place(const GameObject& o, const Placement& parent) {
    ++placementsDone_;
    return placeInParent(o, parent);
}

void UiSystem::visit(GameObject& o, int parentNode, const Placement& parent, Canvas* canvas) {
    recordShape(o);
    if (!o.activeInHierarchy()) return;
    Node n;
    n.object = &o;
    n.parent = parentNode;
    if (parentNode < 0) n.topCanvas = canvas;
    n.sources = sourcesOf(o);
    n.inputs = inputsOf(n.sources);
    n.laysOutChildren = n.sources.group && n.sources.group->enabled();
    if (auto* label = o.getComponent<WorldLabel>(); label && label->enabled()) {
        n.label = label;
        label->update(parent);
        readLabel(n);
        if (!label->visible()) {
            nodes_.push_back(n);
            return;
        }
    }
    Element e;
    e.object = &o;
    e.placement = place(o, parent);
    if (Canvas* c = o.getComponent<Canvas>(); c && c->enabled()) canvas = c;
    e.canvas = canvas;
    auto pick = [](auto* c) { return c && c->enabled() ? c : nullptr; };
    e.image = pick(o.getComponent<Image>());
    e.text = pick(o.getComponent<Text>());
    e.button = pick(o.getComponent<Button>());
    e.joystick = pick(o.getComponent<Joystick>());
    n.element = static_cast<int>(elements_.size());
    elements_.push_back(e);
    const int mine = static_cast<int>(nodes_.size());
    nodes_.push_back(n);
    const Placement placed = e.placement;
    for (GameObject* child : o.transform().children()) visit(*child, mine, placed, canvas);
}

void UiSystem::recordShape(const GameObject& o) {
    shape_.push_back(reinterpret_cast<uintptr_t>(&o));
    shape_.push_back(o.activeInHierarchy());
    if (!o.activeInHierarchy()) return;
    shape_.push_back(o.components().size());
    for (const auto& c : o.components()) {
        shape_.push_back(reinterpret_cast<uintptr_t>(c.get()));
        shape_.push_back(reinterpret_cast<uintptr_t>(&c->typeInfo()));
        shape_.push_back(c->enabled());
    }
    shape_.push_back(o.transform().children().size());
}

bool UiSystem::sameShape(const GameObject& o, size_t& at, size_t& node) const {
    auto next = [&](uintptr_t v) { return at < shape_.size() && shape_[at++] == v; };
    if (!next(reinterpret_cast<uintptr_t>(&o)) || !next(o.activeInHierarchy())) return false;
    if (!o.activeInHierarchy()) return true;
    if (!next(o.components().size())) return false;
    for (const auto& c : o.components())
        if (!next(reinterpret_cast<uintptr_t>(c.get())) || !next(reinterpret_cast<uintptr_t>(&c->typeInfo())) ||
            !next(c->enabled()))
            return false;
    if (!next(o.transform().children().size())) return false;
    if (node >= nodes_.size() || nodes_[node].object != &o) return false;
    const bool hiddenLabel = nodes_[node++].element < 0;
    if (hiddenLabel) return true;
    for (const GameObject* child : o.transform().children())
        if (!sameShape(*child, at, node)) return false;
    return true;
}

bool UiSystem::sameShapes() const {
    size_t at = 0, node = 0;
    for (const Canvas* c : sorted_) {
        if (insideAnotherCanvas(*c)) continue;
        if (!sameShape(c->gameObject(), at, node)) return false;
    }
    return at == shape_.size() && node == nodes_.size();
}

bool UiSystem::sameScene() {
    if (!haveLayout_ || sorted_.size() != lastCanvases_.size()) return false;
    bool treesMoved = false;
    for (size_t i = 0; i < sorted_.size(); ++i) {
        const CanvasSeen& seen = lastCanvases_[i];
        const Canvas* c = sorted_[i];
        if (seen.canvas.get() != c || seen.sortOrder != c->sortOrder) return false;
        treesMoved |= seen.treeChanges != c->gameObject().treeChanges();
    }
    const Input& input = Input::instance();
    if (input.screenSize() != lastScreen_ || !(input.safeInsets() == lastInsets_)) return false;
    if (!sorted_.empty() && sorted_.front()->world().wholeSceneChanges() != lastWholeSceneChanges_) return false;
    if (!treesMoved) return true;
    if (!sameShapes()) return false;
    for (size_t i = 0; i < sorted_.size(); ++i) lastCanvases_[i].treeChanges = sorted_[i]->gameObject().treeChanges();
    return true;
}

void UiSystem::collectAll() {
    elements_.clear();
    nodes_.clear();
    shape_.clear();
    for (Canvas* c : sorted_) {
        if (insideAnotherCanvas(*c)) continue;
        visit(c->gameObject(), -1, c->placement(), c);
    }
    lastCanvases_.clear();
    for (Canvas* c : sorted_) lastCanvases_.push_back({Ref<Canvas>(c), c->sortOrder, c->gameObject().treeChanges()});
    const Input& input = Input::instance();
    lastScreen_ = input.screenSize();
    lastInsets_ = input.safeInsets();
    lastWholeSceneChanges_ = sorted_.empty() ? 0 : sorted_.front()->world().wholeSceneChanges();
    haveLayout_ = true;
}

bool UiSystem::updateChanged() {
    // A child's size moves its siblings under a layout group: the group's children go again.
    for (Node& n : nodes_) {
        const PlacementInputs now = inputsOf(n.sources);
        n.changed = !(now == n.inputs);
        n.inputs = now;
        n.childrenChanged = false;
        n.placedAgain = false;
    }
    for (const Node& n : nodes_) {
        if (!n.changed || n.parent < 0) continue;
        Node& up = nodes_[static_cast<size_t>(n.parent)];
        up.childrenChanged = up.laysOutChildren;
    }
    for (Node& n : nodes_) {
        const Node* up = n.parent >= 0 ? &nodes_[static_cast<size_t>(n.parent)] : nullptr;
        const Placement parent = up ? elements_[static_cast<size_t>(up->element)].placement : n.topCanvas->placement();
        bool again = n.changed || (up && (up->placedAgain || up->childrenChanged));
        if (n.label) {
            const bool hadPoint = n.hasPoint;
            const Vec2 point = n.point;
            n.label->update(parent);
            readLabel(n);
            if (n.label->visible() != (n.element >= 0)) return false;
            again |= n.hasPoint != hadPoint || n.point != point;
        }
        if (!again || n.element < 0) continue;
        n.placedAgain = true;
        elements_[static_cast<size_t>(n.element)].placement = place(*n.object, parent);
    }
    return true;
}

void UiSystem::collect() {
    sorted_.clear();
    canvases_.erase(std::remove_if(canvases_.begin(), canvases_.end(), [](const Ref<Canvas>& r) { return !r.get(); }),
                    canvases_.end());
    for (const Ref<Canvas>& r : canvases_)
        if (Canvas* c = r.get(); c && c->isActiveAndEnabled()) sorted_.push_back(c);
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
    if (sameScene() && updateChanged()) return;
    collectAll();
}

const UiSystem::Element* UiSystem::hitTest(Vec2 point) const {
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        // A button that is not interactable lets the point through to what lies below, unless the
        // same object has a joystick. The returned pointer goes into elements_ and is good only
        // until the next collect.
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
    // A new press first lets go of whatever is still held, without counting it as a click.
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
    // Runs in the press frame too. The area is looked up again each time because elements_ was
    // rebuilt; a joystick no longer in the list ends its drag.
    if (Joystick* j = heldJoystick_.get()) {
        const Placement* area = placementOfJoystick(*j);
        if (!area || !j->isActiveAndEnabled()) {
            j->endDrag();
            heldJoystick_ = {};
        } else if (p.down) {
            j->drag(p.position, *area);
        }
    }
    // Press and release within one frame pass through both blocks, so a quick tap still clicks. A
    // pointer that is up without a release edge only lets go.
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
    e.placement.rect = {{safe.min.x + margin, safe.max.y - margin - height},
                        {safe.max.x - margin, safe.max.y - margin}};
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
