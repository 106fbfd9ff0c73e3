#include "platform/core/object.h"

#include <atomic>

#include "platform/core/world.h"

namespace convoy {

uint32_t detail::nextCastIndex() {
    static std::atomic<uint32_t> next{0};
    return ++next;
}

// --- Transform ---------------------------------------------------------------------------

void Transform::markDirty() {
    if (dirty_) return;  // a dirty node's whole subtree is already dirty
    dirty_ = true;
    // A reader that took the count with the pose worked out sees it grow at the next change.
    if (++changes_ == 0) changes_ = 1;
    // Children nobody read since the last walk (a rider's trails) need not be looked at again:
    // a walk over them touches every child's memory for nothing.
    if (childrenDirty_) return;
    for (GameObject* c : children_) c->transform_.markDirty();
    childrenDirty_ = true;
}

// The world pose from the parent's and the local values.
void Transform::recompute() const {
    if (parent_) {
        const Transform& p = parent_->transform_;
        p.refresh();
        if (p.childrenDirty_) p.childrenDirty_ = false;  // this child is clean from now on
        worldScale_ = scale(p.worldScale_, localScale_);
        worldRotation_ = (p.worldRotation_ * localRotation_).normalized();
        worldPosition_ = p.worldPosition_ + p.worldRotation_ * scale(p.worldScale_, localPosition_);
    } else {
        worldScale_ = localScale_;
        worldRotation_ = localRotation_;
        worldPosition_ = localPosition_;
    }
    dirty_ = false;
}

void Transform::setLocalPosition(Vec3 p) {
    localPosition_ = p;
    dirty_ = false;  // force the subtree walk below
    markDirty();
}
void Transform::setLocalRotation(Quat q) {
    localRotation_ = q.normalized();
    dirty_ = false;
    markDirty();
}
void Transform::setLocalScale(Vec3 s) {
    localScale_ = s;
    dirty_ = false;
    markDirty();
}

// An axis scaled to zero has no inverse; 0 stands in for it so that no infinity or NaN gets into a
// stored pose.
static Vec3 divideSafe(Vec3 v, Vec3 s) {
    auto d = [](float a, float b) { return b == 0.0f ? 0.0f : a / b; };
    return {d(v.x, s.x), d(v.y, s.y), d(v.z, s.z)};
}

void Transform::setPosition(Vec3 p) {
    if (!parent_) return setLocalPosition(p);
    const Transform& pt = parent_->transform_;
    pt.refresh();
    // Undoes recompute in reverse order: translation, rotation, then scale. Under a parent at x =
    // 10 with scale 2, a world x of 12 is stored as (12 - 10) / 2 = 1.
    setLocalPosition(divideSafe(pt.worldRotation_.inverse() * (p - pt.worldPosition_), pt.worldScale_));
}

void Transform::setRotation(Quat q) {
    if (!parent_) return setLocalRotation(q);
    setLocalRotation(parent_->transform_.rotation().inverse() * q);
}

// The same values as setPosition then setRotation, with one walk down the subtree.
void Transform::setPositionAndRotation(Vec3 p, Quat q) {
    if (parent_) {
        const Transform& pt = parent_->transform_;
        pt.refresh();
        // Both local values come from the same refreshed parent pose, and the fields are written
        // directly so that markDirty runs once at the end.
        const Quat toLocal = pt.worldRotation_.inverse();
        localPosition_ = divideSafe(toLocal * (p - pt.worldPosition_), pt.worldScale_);
        localRotation_ = (toLocal * q).normalized();
    } else {
        localPosition_ = p;
        localRotation_ = q.normalized();
    }
    dirty_ = false;
    markDirty();
}

Vec3 Transform::transformPoint(Vec3 local) const {
    refresh();
    return worldPosition_ + worldRotation_ * scale(worldScale_, local);
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    refresh();
    return divideSafe(worldRotation_.inverse() * (world - worldPosition_), worldScale_);
}

void Transform::lookAt(Vec3 worldTarget, Vec3 up) {
    Vec3 dir = worldTarget - position();
    // A target closer than about 1e-6 gives no usable direction, so the rotation stays as it was.
    if (dir.sqrLength() < 1e-12f) return;
    setRotation(Quat::lookRotation(dir, up));
}

Transform* Transform::parent() const noexcept { return parent_ ? &parent_->transform_ : nullptr; }

void Transform::setParent(Transform* newParent, bool worldPositionStays) {
    // The world pose must be read before reparenting, since afterwards it would be worked out from
    // the new parent.
    const Vec3 p = position();
    const Quat r = rotation();
    const Vec3 s = lossyScale();
    owner_->world().reparent(*owner_, newParent ? &newParent->gameObject() : nullptr);
    if (worldPositionStays) {
        setPosition(p);
        setRotation(r);
        // The scale is divided axis by axis by the new parent's, so an axis on which that parent
        // has zero scale ends up 0.
        if (parent_) setLocalScale(divideSafe(s, parent_->transform_.lossyScale()));
        else setLocalScale(s);
    }
}

// A negative index becomes a huge size_t, so at() rejects it just like one past the end.
Transform& Transform::child(int index) const { return children_.at(static_cast<size_t>(index))->transform_; }

int Transform::siblingIndex() const {
    auto& siblings = owner_->world().siblingsOf(*owner_);
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i] == owner_) return static_cast<int>(i);
    // Also the answer when the object is missing from its sibling list, so 0 alone doesn't prove
    // it is first.
    return 0;
}

void Transform::setSiblingIndex(int index) {
    auto& siblings = owner_->world().siblingsOf(*owner_);
    auto it = std::find(siblings.begin(), siblings.end(), owner_);
    if (it == siblings.end()) return;
    const int clamped = std::clamp(index, 0, static_cast<int>(siblings.size()) - 1);
    // Rows sorted every frame mostly stay put: that is no change to the hierarchy.
    if (it - siblings.begin() == clamped) return;
    siblings.erase(it);
    siblings.insert(siblings.begin() + clamped, owner_);
    owner_->world().markStructureChanged(*owner_);
}

// Relies on the clamp in setSiblingIndex to turn the huge index into the last position.
void Transform::setAsLastSibling() { setSiblingIndex(1 << 30); }

// Walks one name per level, so "a/b" looks for b among the children of a. The first child with a
// matching name is taken with no backtracking to a later namesake, and an empty path gives this
// transform itself.
Transform* Transform::find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (GameObject* c : at->children_) {
            if (c->name() == part) {
                next = &c->transform_;
                break;
            }
        }
        if (!next) return nullptr;
        at = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<Transform*>(at);
}

// The walk starts at this transform, so it counts as a child of itself.
bool Transform::isChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->parent()) {
        if (t == &ancestor) return true;
    }
    return false;
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent()) t = t->parent();
    return *t;
}

Mat4 Transform::localToWorld() const {
    refresh();
    return Mat4::trs(worldPosition_, worldRotation_, worldScale_);
}

// --- GameObject --------------------------------------------------------------------------

GameObject::GameObject(World& world, std::string name) : world_(&world), name_(std::move(name)), transform_(*this) {
    // The generation is stored next to the index because a released slot can be reused; the pair
    // tells this object from a later one in the same slot.
    slot_ = world.objectSlots().acquire(this);
    generation_ = world.objectSlots().generation(slot_);
}

GameObject::~GameObject() {
    for (auto& c : components_) {
        // Slots go before the components are destroyed, so a handle used from a component's
        // destructor reads as missing instead of reaching a half-destroyed one. The object's own
        // slot goes last and still resolves meanwhile.
        if (c->slot_) world_->componentSlots().release(c->slot_);
        c->slot_ = 0;
    }
    components_.clear();
    if (slot_) world_->objectSlots().release(slot_);
}

void GameObject::setActive(bool active) { world_->setObjectActive(*this, active); }

Component& GameObject::addComponent(std::unique_ptr<Component> component, const TypeInfo& type) {
    // The reference stays valid after the move below because only the owning pointer moves, not
    // the component.
    Component& c = *component;
    c.owner_ = this;
    c.type_ = &type;
    c.slot_ = world_->componentSlots().acquire(&c);
    c.generation_ = world_->componentSlots().generation(c.slot_);
    components_.push_back(std::move(component));
    // Comes last so that the world sees a component whose owner, type and slot are set and which
    // is already in the object's list.
    world_->componentAdded(c);
    return c;
}

// Matches the exact type name, not that of a base class, and skips components already marked
// destroyed though still in the list.
Component* GameObject::getComponentByTypeName(std::string_view typeName) const {
    for (const auto& c : components_)
        if (!c->destroyed_ && c->type_->name == typeName) return c.get();
    return nullptr;
}

// --- Component ---------------------------------------------------------------------------

void Component::setEnabled(bool enabled) { owner_->world().setComponentEnabled(*this, enabled); }

// Routines and delayed calls are kept by the world, with this component passed along as their
// owner; stopRoutine needs only the handle.
RoutineHandle Component::startRoutine(Routine routine) { return world().startRoutine(*this, std::move(routine)); }
void Component::stopRoutine(RoutineHandle handle) { world().stopRoutine(handle); }
void Component::stopAllRoutines() { world().stopAllRoutines(*this); }
void Component::invoke(std::string_view method, float seconds) { world().invoke(*this, method, seconds); }
bool Component::isInvoking(std::string_view method) const { return world().isInvoking(*this, method); }
void Component::cancelInvoke(std::string_view method) { world().cancelInvoke(*this, method); }

}  // namespace convoy
