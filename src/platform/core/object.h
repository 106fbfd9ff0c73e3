#pragma once
// Scene objects, their transforms and the component base class.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/reflect.h"
#include "platform/core/tag.h"
#include "platform/math/math.h"

namespace convoy {

class World;
class GameObject;
class Component;
struct Contact;
class Routine;

struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const noexcept { return id != 0; }
};

// Position, rotation and scale relative to the parent, with the world pose cached.
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const noexcept { return *owner_; }

    Vec3 localPosition() const noexcept { return localPosition_; }
    Quat localRotation() const noexcept { return localRotation_; }
    Vec3 localScale() const noexcept { return localScale_; }
    Vec3 localEulerAngles() const noexcept { return localRotation_.euler(); }
    void setLocalPosition(Vec3 p);
    void setLocalRotation(Quat q);
    void setLocalEulerAngles(Vec3 degrees) { setLocalRotation(Quat::fromEuler(degrees)); }
    void setLocalScale(Vec3 s);

    // World pose: cached, worked out again only after this transform or one above it changed.
    Vec3 position() const {
        refresh();
        return worldPosition_;
    }
    Quat rotation() const {
        refresh();
        return worldRotation_;
    }
    Vec3 lossyScale() const {
        refresh();
        return worldScale_;
    }
    Vec3 eulerAngles() const { return rotation().euler(); }
    // Grows whenever the world pose or scale may have changed (a write here or above): code that
    // reads the same transforms every step tells an unchanged one by this number alone.
    uint32_t changeCount() const noexcept { return changes_; }
    void setPosition(Vec3 p);
    void setRotation(Quat q);
    void setEulerAngles(Vec3 degrees) { setRotation(Quat::fromEuler(degrees)); }
    void setPositionAndRotation(Vec3 p, Quat q);

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }

    Vec3 transformPoint(Vec3 local) const;
    Vec3 inverseTransformPoint(Vec3 world) const;
    Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
    Vec3 inverseTransformDirection(Vec3 world) const { return rotation().inverse() * world; }
    void translate(Vec3 worldOffset) { setPosition(position() + worldOffset); }
    void rotate(Vec3 eulerDegrees) { setLocalRotation(localRotation_ * Quat::fromEuler(eulerDegrees)); }
    void lookAt(Vec3 worldTarget, Vec3 up = Vec3::up());

    // Hierarchy.
    GameObject* parentObject() const noexcept { return parent_; }
    Transform* parent() const noexcept;
    // Keeps the world pose when worldPositionStays, else keeps the local values.
    void setParent(Transform* newParent, bool worldPositionStays = true);
    int childCount() const noexcept { return static_cast<int>(children_.size()); }
    Transform& child(int index) const;
    GameObject* childObject(int index) const { return children_.at(static_cast<size_t>(index)); }
    std::span<GameObject* const> children() const noexcept { return children_; }
    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsFirstSibling() { setSiblingIndex(0); }
    void setAsLastSibling();
    // A descendant by name, or a path of names separated by '/'; null when none.
    Transform* find(std::string_view path) const;
    bool isChildOf(const Transform& ancestor) const;
    Transform& root();

    // Math for the renderer: local-to-world matrix.
    Mat4 localToWorld() const;

private:
    friend class GameObject;
    friend class World;
    void markDirty();
    void refresh() const {
        if (dirty_) recompute();
    }
    void recompute() const;

    GameObject* owner_;
    GameObject* parent_ = nullptr;
    uint32_t changes_ = 1;  // never 0, which readers may keep for "not seen yet"
    std::vector<GameObject*> children_;
    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_{1, 1, 1};
    mutable Vec3 worldPosition_{};
    mutable Quat worldRotation_{};
    mutable Vec3 worldScale_{1, 1, 1};
    mutable bool dirty_ = true;
    // Every child is dirty (so their subtrees are too): set by a walk down, cleared when a child
    // works its pose out. Children come dirty (new, cloned or moved here with a walk).
    mutable bool childrenDirty_ = false;
};

class GameObject {
public:
    GameObject(World& world, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    World& world() const noexcept { return *world_; }
    Ref<GameObject> ref() const noexcept { return Ref<GameObject>::fromSlot(slot_, generation_); }

    const std::string& name() const noexcept { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const noexcept { return tag_.text(); }
    TagId tagId() const noexcept { return tag_; }
    // Writing the tag an object already has is no change: scripts that set it every tick
    // would otherwise make every reader look again.
    void setTag(TagId tag) noexcept {
        if (tag == tag_) return;
        tag_ = tag;
        ++tagChanges_;
        ++anyTagChanges_;
    }
    // Interns the text: for loads and tools, not for steady ticks.
    void setTag(std::string_view tag) { setTag(TagId(tag)); }
    // Grows with every setTag that changes the tag: code that reads the tag each frame can tell it is unchanged
    // without comparing strings.
    uint64_t tagChanges() const noexcept { return tagChanges_; }
    // Grows with every tag changed on any object: while it stays, no tag changed anywhere, and
    // a reader need not look at the object at all.
    static uint64_t anyTagChanges() noexcept { return anyTagChanges_; }
    bool compareTag(TagId tag) const noexcept { return tag_ == tag; }
    int layer() const noexcept { return layer_; }
    void setLayer(int layer) { layer_ = layer; }

    // Grows whenever objects or components at or below this one come, go, move in the hierarchy
    // or are switched on or off: what is cached of this tree holds while it stays the same.
    uint64_t treeChanges() const noexcept { return treeChanges_; }

    bool activeSelf() const noexcept { return activeSelf_; }
    bool activeInHierarchy() const noexcept { return activeInHierarchy_; }
    void setActive(bool active);

    Transform& transform() noexcept { return transform_; }
    const Transform& transform() const noexcept { return transform_; }

    // Out of play: a template, or an object being built for a scene that has not loaded.
    bool inPlay() const noexcept { return inPlay_; }
    bool isTemplate() const noexcept { return isTemplate_; }
    bool destroyRequested() const noexcept { return destroyRequested_; }

    // Components. Adding one to an active object in play creates and enables it at once.
    template <class T, class... Args>
    T& addComponent(Args&&... args);
    Component& addComponent(std::unique_ptr<Component> component, const TypeInfo& type);
    std::span<const std::unique_ptr<Component>> components() const noexcept { return components_; }

    template <class T>
    T* getComponent() const;
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* getComponentInParent(bool includeInactive = false) const;
    template <class T>
    void getComponents(std::vector<T*>& out) const;
    template <class T>
    void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    Component* getComponentByTypeName(std::string_view typeName) const;

private:
    friend class World;
    friend class Transform;
    friend class Component;

    World* world_;
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;
    std::string name_;
    TagId tag_;
    uint64_t tagChanges_ = 1;  // never 0, so a reader's "nothing seen yet" never matches
    static inline uint64_t anyTagChanges_ = 1;
    mutable uint64_t treeChanges_ = 1;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool inPlay_ = false;
    bool isTemplate_ = false;
    bool destroyRequested_ = false;
    bool survivesLoads_ = false;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
};

// Base of everything attached to a scene object. Override the hooks you need, and
// declare them public: the engine only schedules ticks a type declares.
class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    GameObject& gameObject() const noexcept { return *owner_; }
    Transform& transform() const noexcept { return owner_->transform(); }
    World& world() const noexcept { return owner_->world(); }
    Ref<Component> ref() const noexcept { return Ref<Component>::fromSlot(slot_, generation_); }
    const TypeInfo& typeInfo() const noexcept { return *type_; }

    bool enabled() const noexcept { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const noexcept { return enabled_ && owner_->activeInHierarchy_ && owner_->inPlay_; }
    // Its onDestroy has run (or it is going with its object): getComponent no longer finds it.
    bool isDestroyed() const noexcept { return destroyed_; }

    // Lifecycle.
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void onStart() {}
    virtual void onPhysicsTick() {}
    virtual void onFrame() {}
    virtual void onLateFrame() {}
    virtual void onDestroy() {}
    // Contacts, delivered after each physics step.
    virtual void onTriggerBegin(const Contact&) {}
    virtual void onTriggerEnd(const Contact&) {}
    virtual void onContactBegin(const Contact&) {}
    virtual void onContactStay(const Contact&) {}
    virtual void onContactEnd(const Contact&) {}
    // The object's bounds first came into the main camera's view.
    virtual void onBecameVisible() {}

    // Timed routines and delayed calls; both end with this component's object.
    RoutineHandle startRoutine(Routine routine);
    void stopRoutine(RoutineHandle handle);
    void stopAllRoutines();
    // Runs the registered method `method` of this component once after `seconds` of scaled time.
    void invoke(std::string_view method, float seconds);
    bool isInvoking(std::string_view method) const;
    void cancelInvoke(std::string_view method);

    template <class T>
    T* getComponent() const {
        return owner_->getComponent<T>();
    }
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        return owner_->getComponentInChildren<T>(includeInactive);
    }
    template <class T>
    T* getComponentInParent(bool includeInactive = false) const {
        return owner_->getComponentInParent<T>(includeInactive);
    }

private:
    friend class World;
    friend class GameObject;
    template <class T>
    friend class Ref;

    GameObject* owner_ = nullptr;
    const TypeInfo* type_ = nullptr;
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;
    bool enabled_ = true;
    bool created_ = false;
    bool enableDelivered_ = false;  // onEnable sent and not yet undone by onDisable
    bool started_ = false;
    bool destroyed_ = false;
};

// --- type information -----------------------------------------------------------------

namespace detail {
template <class T>
concept Describable = requires(TypeBuilder<T>& b) {
    T::describe(b);
};

uint32_t nextCastIndex();

template <class T>
uint32_t hookMaskOf() {
    uint32_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::onPhysicsTick), void (Component::*)()>) m |= kHookPhysicsTick;
    if constexpr (!std::is_same_v<decltype(&T::onFrame), void (Component::*)()>) m |= kHookFrame;
    if constexpr (!std::is_same_v<decltype(&T::onLateFrame), void (Component::*)()>) m |= kHookLateFrame;
    using ContactHook = void (Component::*)(const Contact&);
    if constexpr (!std::is_same_v<decltype(&T::onTriggerBegin), ContactHook>) m |= kHookTriggerBegin;
    if constexpr (!std::is_same_v<decltype(&T::onTriggerEnd), ContactHook>) m |= kHookTriggerEnd;
    if constexpr (!std::is_same_v<decltype(&T::onContactBegin), ContactHook>) m |= kHookContactBegin;
    if constexpr (!std::is_same_v<decltype(&T::onContactStay), ContactHook>) m |= kHookContactStay;
    if constexpr (!std::is_same_v<decltype(&T::onContactEnd), ContactHook>) m |= kHookContactEnd;
    return m;
}
}  // namespace detail

// The type's table, built on first use from its static describe() when it has one.
template <class T>
const TypeInfo& typeInfoOf() {
    static const TypeInfo info = [] {
        TypeInfo i;
        i.name = detail::demangle(typeid(T).name());
        if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
            i.create = [] { return std::unique_ptr<Component>(new T()); };
        }
        i.hooks = detail::hookMaskOf<T>();
        i.castIndex = detail::nextCastIndex();
        if constexpr (detail::Describable<T>) {
            TypeBuilder<T> builder(i);
            T::describe(builder);
        }
        return i;
    }();
    return info;
}

// dynamic_cast<T*>(c), asked of the type system once per pair of c's type and T: the answer (where
// the T sits inside such a component, or that it is none) is kept in a table by c's type number.
template <class T>
T* componentCast(Component* c) {
    if constexpr (std::is_base_of_v<T, Component>) {
        return c;
    } else {
        if (!c) return nullptr;
        const uint32_t index = c->typeInfo().castIndex;
        if (index == 0) return dynamic_cast<T*>(c);
        constexpr std::ptrdiff_t kUnknown = PTRDIFF_MAX, kNotA = PTRDIFF_MIN;
        thread_local std::vector<std::ptrdiff_t> offsets;
        if (index >= offsets.size()) offsets.resize(index + 32, kUnknown);
        std::ptrdiff_t& offset = offsets[index];
        if (offset == kUnknown) {
            T* t = dynamic_cast<T*>(c);
            offset = t ? reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(c) : kNotA;
            return t;
        }
        return offset == kNotA ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + offset);
    }
}
template <class T>
const T* componentCast(const Component* c) {
    return componentCast<const T>(const_cast<Component*>(c));
}

// --- templates -------------------------------------------------------------------------

template <class T>
Ref<T>::Ref(const T* target) {
    if (!target) return;
    if constexpr (std::is_same_v<T, GameObject>) {
        index_ = target->ref().slotIndex();
        generation_ = target->ref().slotGeneration();
    } else {
        const Component* c = target;
        Ref<Component> r = c->ref();
        index_ = r.slotIndex();
        generation_ = r.slotGeneration();
    }
}

template <class T, class... Args>
T& GameObject::addComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    addComponent(std::move(c), typeInfoOf<T>());
    return ref;
}

template <class T>
T* GameObject::getComponent() const {
    for (const auto& c : components_) {
        if (c->destroyed_) continue;
        if (auto* t = componentCast<T>(c.get())) return t;
    }
    return nullptr;
}

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_ && inPlay_) return nullptr;
    if (T* t = getComponent<T>()) return t;
    for (GameObject* child : transform_.children_) {
        if (T* t = child->getComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <class T>
T* GameObject::getComponentInParent(bool includeInactive) const {
    for (const GameObject* o = this; o; o = o->transform_.parent_) {
        if (!includeInactive && inPlay_ && !o->activeInHierarchy_) continue;
        if (T* t = o->getComponent<T>()) return t;
    }
    return nullptr;
}

template <class T>
void GameObject::getComponents(std::vector<T*>& out) const {
    for (const auto& c : components_) {
        if (c->destroyed_) continue;
        if (auto* t = componentCast<T>(c.get())) out.push_back(t);
    }
}

template <class T>
void GameObject::getComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && inPlay_ && !activeInHierarchy_) return;
    getComponents<T>(out);
    for (GameObject* child : transform_.children_) child->getComponentsInChildren<T>(out, includeInactive);
}

}  // namespace convoy
