// The world: objects and their components, the lifecycle (creation, enabling, start,
// destruction at the end of the frame), and the frame loop with its fixed physics steps and its
// clocks. Routines and delayed calls are the RoutineScheduler's (routine_scheduler.cpp), the
// engine services the SystemList's (world_systems.h), layer names the Layers' (layers.cpp),
// scene loading is in scene_loading.cpp.
//
// Index of this file:
//   construction    the current world, the slot tables it installs
//   objects         create, clone and spawn, destroy, the root lists, reparenting
//   lifecycle       create / enable / disable a component, activity of a tree, entering play,
//                   destruction of trees and components at the end of the frame
//   finding         by tag, name and component type, in scene order
//   the frame       tick lists, pending starts, the dispatch loop, frame() and its end
//
// Objects live in root lists (the scene, survivors, templates, a build's staged roots) and are
// owned by the world; the tick lists hold the components whose type overrides each tick hook,
// built again only when a change touched something that ticks.
#include "platform/core/world.h"

#include <algorithm>
#include <cmath>

#include "platform/core/hook_guard.h"
#include "platform/core/log.h"
#include "platform/core/text.h"
#include "platform/core/scene_loading.h"

namespace convoy {

using detail::guarded;
using detail::reportHookError;

namespace {
// The world that current() returns. Each world remembers the one it displaced and puts it back
// when destroyed, so nested worlds must end in reverse order of creation.
World* g_current = nullptr;

const char* passName(int pass) {
    switch (pass) {
        case 0: return "onPhysicsTick";
        case 1: return "onFrame";
        default: return "onLateFrame";
    }
}

constexpr uint32_t kTickHooks = kHookPhysicsTick | kHookFrame | kHookLateFrame;

bool ticks(const Component& c) { return (c.typeInfo().hooks & kTickHooks) != 0; }

bool treeTicks(const GameObject& o) {
    for (const auto& c : o.components())
        if (ticks(*c)) return true;
    for (const GameObject* child : o.transform().children())
        if (treeTicks(*child)) return true;
    return false;
}

}  // namespace

// --- construction -----------------------------------------------------------------------

World::World(uint64_t seed) : random_(seed) {
    previousWorld_ = g_current;
    previousObjectSlots_ = detail::g_objectTable;
    previousComponentSlots_ = detail::g_componentTable;
    g_current = this;
    detail::g_objectTable = &objectSlots_;
    detail::g_componentTable = &componentSlots_;
    sources_.push_back(std::make_shared<detail::CodeSceneSource>());
}

World::~World() {
    for (auto& pending : asyncLoads_)
        if (pending->future.valid()) pending->future.wait();
    asyncLoads_.clear();
    inFrame_ = false;
    auto destroyAll = [this](std::vector<GameObject*>& list) {
        while (!list.empty()) destroyTree(*list.back());
    };
    destroyAll(roots_);
    destroyAll(survivors_);
    destroyAll(staged_);
    destroyAll(templateRoots_);
    routines_.clear();
    systems_.clear();
    g_current = previousWorld_;
    detail::g_objectTable = previousObjectSlots_;
    detail::g_componentTable = previousComponentSlots_;
}

World& World::current() {
    if (!g_current) throw std::logic_error("no world exists");
    return *g_current;
}

bool World::exists() noexcept { return g_current != nullptr; }

// --- objects ------------------------------------------------------------------------------

GameObject& World::create(std::string name, GameObject* parent) {
    auto* o = new GameObject(*this, std::move(name));
    if (parent) {
        o->isTemplate_ = parent->isTemplate_;
        parent->transform_.children_.push_back(o);
        o->transform_.parent_ = parent;
        if (parent->inPlay_) {
            o->inPlay_ = true;
            o->activeInHierarchy_ = parent->activeInHierarchy_;
            markStructureChanged(*o);
        }
    } else if (building_) {
        staged_.push_back(o);
    } else {
        roots_.push_back(o);
        o->inPlay_ = true;
        o->activeInHierarchy_ = true;
        markStructureChanged(*o);
    }
    return *o;
}

namespace {

// Every field of each copied component from its original, and every reference that named a
// part of the original pointed at the same part of the copy.
void copyFields(const std::vector<std::pair<const Component*, Component*>>& pairs,
                const std::unordered_map<uint32_t, Ref<GameObject>>& objectMap,
                const std::unordered_map<uint32_t, Ref<Component>>& componentMap) {
    auto remapObject = [&](Ref<GameObject>& r) {
        if (auto it = objectMap.find(r.slotIndex());
            it != objectMap.end() && r.get() &&
            r.get()->ref() == Ref<GameObject>::fromSlot(it->first, r.slotGeneration()))
            r = it->second;
    };
    auto remapComponent = [&](Ref<Component>& r) {
        if (auto it = componentMap.find(r.slotIndex()); it != componentMap.end() && r.get()) r = it->second;
    };
    for (auto& [src, dst] : pairs) {
        for (const FieldInfo& f : src->typeInfo().fields) {
            void* d = f.address(*dst);
            copyFieldValue(f, d, f.address(const_cast<Component&>(*src)));
            if (f.valueKind() != FieldKind::Object && f.valueKind() != FieldKind::Component) continue;
            const bool list = f.kind == FieldKind::List;
            const size_t n = list ? f.listSize(d) : 1;
            for (size_t i = 0; i < n; ++i) {
                void* e = list ? f.listElement(d, i) : d;
                if (f.valueKind() == FieldKind::Object) remapObject(*static_cast<Ref<GameObject>*>(e));
                else remapComponent(*static_cast<Ref<Component>*>(e));
            }
        }
    }
}

}  // namespace

// Copies a tree out of play, then points every reference inside the copy that named a
// part of the original at the matching part of the copy.
GameObject& World::cloneTree(const GameObject& original) {
    std::unordered_map<uint32_t, Ref<GameObject>> objectMap;
    std::unordered_map<uint32_t, Ref<Component>> componentMap;
    std::vector<std::pair<const Component*, Component*>> pairs;

    auto copyObject = [&](auto&& self, const GameObject& src, GameObject* parent) -> GameObject& {
        auto* o = new GameObject(*this, src.name_);
        o->tag_ = src.tag_;
        ++o->tagChanges_;
        ++GameObject::anyTagChanges_;
        o->layer_ = src.layer_;
        o->activeSelf_ = src.activeSelf_;
        o->transform_.localPosition_ = src.transform_.localPosition_;
        o->transform_.localRotation_ = src.transform_.localRotation_;
        o->transform_.localScale_ = src.transform_.localScale_;
        if (parent) {
            parent->transform_.children_.push_back(o);
            o->transform_.parent_ = parent;
        }
        objectMap[src.slot_] = o->ref();
        for (const auto& c : src.components_) {
            if (c->destroyed_) continue;
            if (!c->type_->create) {
                log::warning("cannot copy component ", c->type_->name, " of \"", src.name_,
                             "\": it has no default form");
                continue;
            }
            auto copy = c->type_->create();
            Component* raw = copy.get();
            raw->enabled_ = c->enabled_;
            raw->owner_ = o;
            raw->type_ = c->type_;
            raw->slot_ = componentSlots_.acquire(raw);
            raw->generation_ = componentSlots_.generation(raw->slot_);
            o->components_.push_back(std::move(copy));
            componentMap[c->slot_] = raw->ref();
            pairs.emplace_back(c.get(), raw);
        }
        for (GameObject* child : src.transform_.children_) self(self, *child, o);
        return *o;
    };
    GameObject& root = copyObject(copyObject, original, nullptr);

    copyFields(pairs, objectMap, componentMap);
    root.name_ += "(Clone)";
    return root;
}

// The copy becomes a root, so position and rotation, though stored as local values, are also its
// place in the world. Outside a build its creation and enable hooks have run when this returns,
// while onStart waits for runPendingStarts().
GameObject& World::spawn(const GameObject& original, Vec3 position, Quat rotation) {
    GameObject& o = cloneTree(original);
    o.transform_.localPosition_ = position;
    o.transform_.localRotation_ = rotation.normalized();
    if (building_) {
        // Part of the scene being built: it comes to life with the rest of that scene.
        staged_.push_back(&o);
        return o;
    }
    roots_.push_back(&o);
    enterPlay(o);
    return o;
}

// The copy keeps the original's local position, rotation and scale, now relative to the new
// parent. If that parent is not in play, no hooks run until the parent's tree enters play.
GameObject& World::spawn(const GameObject& original, Transform& parent) {
    GameObject& o = cloneTree(original);
    GameObject& p = parent.gameObject();
    o.isTemplate_ = p.isTemplate_;
    p.transform_.children_.push_back(&o);
    o.transform_.parent_ = &p;
    o.transform_.dirty_ = false;
    o.transform_.markDirty();
    if (p.inPlay_) enterPlay(o);
    return o;
}

GameObject& World::spawn(const GameObject& original) {
    return spawn(original, original.transform_.localPosition_, original.transform_.localRotation_);
}

void World::destroy(GameObject& object, float delaySeconds) {
    if (!object.inPlay_) {
        destroyImmediate(object);
        return;
    }
    if (delaySeconds > 0.0f) {
        routines_.destroyAfter(object, delaySeconds);
        return;
    }
    if (object.destroyRequested_) return;
    object.destroyRequested_ = true;
    destroyQueue_.push_back(object.ref());
}

// Repeated requests are queued again, but processDestroys() skips a handle that no longer
// resolves.
void World::destroy(Component& component) { componentDestroyQueue_.push_back(component.ref()); }

// Immediate only outside a frame or for objects out of play. During a frame dispatch() walks raw
// component pointers, so freeing an object then would leave it reading dead memory.
void World::destroyImmediate(GameObject& object) {
    if (object.inPlay_ && inFrame_) {
        destroy(object);
        return;
    }
    destroyTree(object);
}


namespace {
// Objects are mostly taken out in reverse order of making (a scene unloads from its last
// root, a tree from its last child): look from the back, so taking a whole scene apart stays
// linear in its size.
bool eraseFromBack(std::vector<GameObject*>& list, GameObject* o) {
    // The test happens before the decrement, which lets an unsigned index visit 2, 1, 0 for three
    // entries and then stop. Erasing keeps the order of the others, which is scene order.
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i] == o) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}
}  // namespace

// Detaches an object from the one place that lists it, without running hooks or freeing anything.
// Its flags must still describe where it is now, so callers change them only afterwards.
void World::removeFromContainer(GameObject& o) {
    if (GameObject* p = o.transform_.parent_) {
        eraseFromBack(p->transform_.children_, &o);
        o.transform_.parent_ = nullptr;
        return;
    }
    if (o.isTemplate_) {
        // A template root is listed once among all templates and perhaps once more among a scene's.
        eraseFromBack(templateRoots_, &o);
        if (!eraseFromBack(sceneTemplates_, &o)) eraseFromBack(buildTemplates_, &o);
        auto it = templatesByName_.find(o.name_);
        // A later template of the same name may have taken over the entry; only this object's own
        // entry is removed.
        if (it != templatesByName_.end() && it->second == &o) templatesByName_.erase(it);
        return;
    }
    // The list its flags say first; the others only if it was not there.
    if (eraseFromBack(siblingsOf(o), &o)) return;
    for (auto* list : {&roots_, &survivors_, &staged_})
        if (eraseFromBack(*list, &o)) return;
}

// The order of the tests matters. A child may also be in play, so the parent is asked first; a
// survivor is in play too, so it is told apart before roots_.
std::vector<GameObject*>& World::siblingsOf(GameObject& o) {
    if (o.transform_.parent_) return o.transform_.parent_->transform_.children_;
    if (o.isTemplate_) return templateRoots_;
    if (o.survivesLoads_) return survivors_;
    if (o.inPlay_) return roots_;
    return staged_;
}

void World::reparent(GameObject& o, GameObject* newParent, int index) {
    if (newParent == o.transform_.parent_) return;
    for (GameObject* p = newParent; p; p = p->transform_.parent_) {
        if (p == &o) {
            log::warning("cannot make \"", o.name_, "\" a child of its own descendant \"", newParent->name_, "\"");
            return;
        }
    }
    const bool survived = o.survivesLoads_;
    markTreeChanged(&o);
    removeFromContainer(o);
    if (newParent) {
        o.survivesLoads_ = false;
        auto& ch = newParent->transform_.children_;
        const size_t at = index < 0 ? ch.size() : std::min(ch.size(), static_cast<size_t>(index));
        ch.insert(ch.begin() + static_cast<std::ptrdiff_t>(at), &o);
        o.transform_.parent_ = newParent;
    } else {
        o.survivesLoads_ = survived;
        siblingsOf(o).push_back(&o);
    }
    o.transform_.dirty_ = false;
    o.transform_.markDirty();
    markStructureChanged(o);
    if (newParent && newParent->inPlay_ && !o.inPlay_) {
        enterPlay(o);
    } else if (o.inPlay_) {
        activateTree(o, newParent ? newParent->activeInHierarchy_ : true, false);
    }
}

// --- lifecycle ------------------------------------------------------------------------------

void World::createComponent(Component& c) {
    // Set before the hook, so activation triggered from inside onCreate cannot create it twice,
    // and a component whose onCreate threw still gets its onDestroy.
    c.created_ = true;
    guarded(c, "onCreate", [&] { c.onCreate(); });
}

void World::enableComponent(Component& c) {
    c.enableDelivered_ = true;
    // Queued before onEnable runs, so components that this hook enables start after this one.
    // Turning a component off and on before its start queues it twice; runPendingStarts() skips
    // the second entry.
    if (!c.started_) pendingStart_.push_back(c.ref());
    guarded(c, "onEnable", [&] { c.onEnable(); });
}

void World::disableComponent(Component& c) {
    // Cleared before the hook, which also makes dispatch() skip the component for the rest of the
    // current pass.
    c.enableDelivered_ = false;
    guarded(c, "onDisable", [&] { c.onDisable(); });
}

void World::activateTree(GameObject& o, bool parentActive, bool enteringPlay) {
    const bool active = parentActive && o.activeSelf_;
    if (!enteringPlay && active == o.activeInHierarchy_) return;
    if (active != o.activeInHierarchy_) ++hierarchyChanges_;
    o.activeInHierarchy_ = active;
    if (active) {
        // Index loop: a component's creation may add more components to this object.
        for (size_t i = 0; i < o.components_.size() && o.activeInHierarchy_; ++i) {
            Component& c = *o.components_[i];
            if (c.destroyed_) continue;
            if (!c.created_) createComponent(c);
            if (c.enabled_ && !c.enableDelivered_ && o.activeInHierarchy_) enableComponent(c);
        }
    } else {
        for (size_t i = 0; i < o.components_.size(); ++i) {
            Component& c = *o.components_[i];
            if (c.enableDelivered_) disableComponent(c);
        }
    }
    for (size_t i = 0; i < o.transform_.children_.size(); ++i)
        activateTree(*o.transform_.children_[i], o.activeInHierarchy_, enteringPlay);
}

// Flags a tree as in play with its real activity, before any of its hooks run, so that
// creation hooks can already find the other objects of the same tree or scene.
void World::markInPlay(GameObject& root, bool parentActive) {
    auto mark = [](auto&& self, GameObject& o, bool parentActive) -> void {
        o.inPlay_ = true;
        o.isTemplate_ = false;
        o.activeInHierarchy_ = parentActive && o.activeSelf_;
        for (GameObject* c : o.transform_.children_) self(self, *c, o.activeInHierarchy_);
    };
    mark(mark, root, parentActive);
    markStructureChanged(root);
}

// Two passes, marking and then activating: the first runs no hooks, so the second can let any hook
// search the finished tree.
void World::enterPlay(GameObject& root) {
    const bool parentActive = root.transform_.parent_ ? root.transform_.parent_->activeInHierarchy_ : true;
    markInPlay(root, parentActive);
    activateTree(root, parentActive, true);
}

void World::componentAdded(Component& c) {
    GameObject& o = *c.owner_;
    if (!o.inPlay_) return;
    ++structureVersion_;
    markTreeChanged(&o);
    if (ticks(c)) tickListsDirty_ = true;
    if (!o.activeInHierarchy_) return;
    createComponent(c);
    if (c.enabled_ && o.activeInHierarchy_) enableComponent(c);
}

void World::setObjectActive(GameObject& o, bool active) {
    if (o.activeSelf_ == active) return;
    o.activeSelf_ = active;
    ++structureVersion_;
    markTreeChanged(&o);
    if (!o.inPlay_) return;
    activateTree(o, o.transform_.parent_ ? o.transform_.parent_->activeInHierarchy_ : true, false);
}

void World::setComponentEnabled(Component& c, bool enabled) {
    if (c.enabled_ == enabled) return;
    c.enabled_ = enabled;
    ++structureVersion_;
    markTreeChanged(c.owner_);
    GameObject& o = *c.owner_;
    if (!o.inPlay_ || !o.activeInHierarchy_ || !c.created_ || c.destroyed_) return;
    if (enabled) enableComponent(c);
    else if (c.enableDelivered_) disableComponent(c);
}

void World::destroyTree(GameObject& root) {
    treeScratch_.clear();
    bool anyTicks = false;
    auto collect = [&](auto&& self, GameObject& o) -> void {
        treeScratch_.push_back(&o);
        for (const auto& c : o.components_) anyTicks |= ticks(*c);
        for (GameObject* c : o.transform_.children_) self(self, *c);
    };
    collect(collect, root);
    // Callbacks below may destroy or spawn; work on a private copy of the tree.
    std::vector<GameObject*> tree;
    tree.swap(treeScratch_);
    for (GameObject* o : tree) {
        o->destroyRequested_ = true;
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            if (c.enableDelivered_) disableComponent(c);
        }
    }
    for (GameObject* o : tree) {
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            if (c.created_ && !c.destroyed_) guarded(c, "onDestroy", [&] { c.onDestroy(); });
            c.destroyed_ = true;
        }
    }
    markTreeChanged(&root);
    removeFromContainer(root);
    // Children go first so no object outlives its parent's memory.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        (*it)->transform_.children_.clear();
        delete *it;
    }
    tree.clear();
    if (treeScratch_.capacity() < tree.capacity()) tree.swap(treeScratch_);
    ++structureVersion_;
    ++hierarchyChanges_;
    if (anyTicks) tickListsDirty_ = true;
    routines_.ownersMayBeGone();
}

void World::processDestroys() {
    while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
        destroyScratch_.swap(destroyQueue_);
        for (Ref<GameObject>& r : destroyScratch_)
            if (GameObject* o = r.get()) destroyTree(*o);
        destroyScratch_.clear();

        auto components = std::move(componentDestroyQueue_);
        componentDestroyQueue_.clear();
        for (Ref<Component>& r : components) {
            Component* c = r.get();
            if (!c) continue;
            if (c->enableDelivered_) disableComponent(*c);
            if (c->created_ && !c->destroyed_) guarded(*c, "onDestroy", [&] { c->onDestroy(); });
            c->destroyed_ = true;
            GameObject& o = *c->owner_;
            componentSlots_.release(c->slot_);
            c->slot_ = 0;
            auto& list = o.components_;
            ++structureVersion_;
            markTreeChanged(&o);
            if (ticks(*c)) tickListsDirty_ = true;
            list.erase(std::remove_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; }), list.end());
            routines_.ownersMayBeGone();
        }
    }
}

// --- finding ----------------------------------------------------------------------------------

namespace {
// Visits active objects depth first, parents before children, and stops as soon as fn returns
// true. Nothing below an inactive object can be active, so its whole subtree is passed over.
template <class Fn>
bool visitActive(const std::vector<GameObject*>& roots, Fn&& fn) {
    auto visit = [&](auto&& self, GameObject& o) -> bool {
        if (!o.activeInHierarchy()) return false;
        if (fn(o)) return true;
        for (GameObject* c : o.transform().children())
            if (self(self, *c)) return true;
        return false;
    };
    for (GameObject* r : roots)
        if (visit(visit, *r)) return true;
    return false;
}
}  // namespace

const std::vector<GameObject*>& World::activeWithTag(TagId tag) const {
    const uint64_t tags = GameObject::anyTagChanges();
    if (byTagHierarchy_ != hierarchyChanges_ || byTagTags_ != tags) {
        for (std::vector<GameObject*>& bucket : activeByTag_) bucket.clear();
        auto file = [&](GameObject& o) {
            const uint32_t id = o.tagId().value();
            if (activeByTag_.size() <= id) activeByTag_.resize(id + 1);
            activeByTag_[id].push_back(&o);
            return false;
        };
        visitActive(roots_, file);
        visitActive(survivors_, file);
        byTagHierarchy_ = hierarchyChanges_;
        byTagTags_ = tags;
    }
    static const std::vector<GameObject*> none;
    return tag.value() < activeByTag_.size() ? activeByTag_[tag.value()] : none;
}

GameObject* World::findWithTag(TagId tag) const {
    const std::vector<GameObject*>& found = activeWithTag(tag);
    return found.empty() ? nullptr : found.front();
}

void World::findAllWithTag(TagId tag, std::vector<GameObject*>& out) const {
    const std::vector<GameObject*>& found = activeWithTag(tag);
    out.insert(out.end(), found.begin(), found.end());
}

GameObject* World::findWithTag(std::string_view tag) const {
    const std::optional<TagId> id = TagId::find(tag);
    return id ? findWithTag(*id) : nullptr;
}

void World::findAllWithTag(std::string_view tag, std::vector<GameObject*>& out) const {
    if (const std::optional<TagId> id = TagId::find(tag)) findAllWithTag(*id, out);
}

GameObject* World::find(std::string_view name) const {
    GameObject* found = nullptr;
    auto test = [&](GameObject& o) { return o.name() == name ? (found = &o, true) : false; };
    if (visitActive(roots_, test) || visitActive(survivors_, test)) return found;
    return nullptr;
}

// Objects are tried in scene order and survivors last; the first active object with such a
// component decides the result.
Component* World::findFirstComponent(std::string_view typeName) const {
    Component* found = nullptr;
    auto test = [&](GameObject& o) { return (found = o.getComponentByTypeName(typeName)) != nullptr; };
    if (visitActive(roots_, test) || visitActive(survivors_, test)) return found;
    return nullptr;
}

// Unlike the searches above this includes inactive objects. fn must not create or destroy objects,
// since the loops run directly over the world's lists.
void World::forEachInPlay(const std::function<void(GameObject&)>& fn) const {
    auto visit = [&](auto&& self, GameObject& o) -> void {
        fn(o);
        for (GameObject* c : o.transform().children()) self(self, *c);
    };
    for (GameObject* r : roots_) visit(visit, *r);
    for (GameObject* r : survivors_) visit(visit, *r);
}

// --- the frame -----------------------------------------------------------------------------------

float World::time() const noexcept { return static_cast<float>(timeExact()); }

void World::rebuildTickLists() {
    physicsList_.clear();
    frameList_.clear();
    lateList_.clear();
    auto visit = [this](auto&& self, GameObject& o) -> void {
        for (auto& c : o.components_) {
            const uint32_t h = c->type_->hooks;
            if (h & kHookPhysicsTick) physicsList_.push_back(c.get());
            if (h & kHookFrame) frameList_.push_back(c.get());
            if (h & kHookLateFrame) lateList_.push_back(c.get());
        }
        for (GameObject* child : o.transform_.children_) self(self, *child);
    };
    for (GameObject* r : roots_) visit(visit, *r);
    for (GameObject* r : survivors_) visit(visit, *r);
    tickListsDirty_ = false;
}

void World::runPendingStarts() {
    while (!pendingStart_.empty()) {
        pendingScratch_.swap(pendingStart_);
        for (size_t i = 0; i < pendingScratch_.size(); ++i) {
            Component* c = pendingScratch_[i].get();
            // Components that went inactive before starting are queued again when re-enabled.
            if (!c || c->started_ || c->destroyed_ || !c->isActiveAndEnabled()) continue;
            c->started_ = true;
            guarded(*c, "onStart", [&] { c->onStart(); });
        }
        pendingScratch_.clear();
    }
    if (tickListsDirty_) rebuildTickLists();
}

// Where the tick loop falls against the cache lines moved with every change to the code linked
// before it, and cost up to a tenth of its time: it starts on a line, and under GCC its loop too.
#if defined(__GNUC__) && !defined(__clang__)
#define CONVOY_LINE_ALIGNED __attribute__((aligned(64), optimize("align-loops=64")))
#else
#define CONVOY_LINE_ALIGNED __attribute__((aligned(64)))
#endif

// The hot loop: one virtual call per ticking component, with only the component's own
// flags read. enableDelivered_ means "active and enabled in play" (every way out of that
// state, destruction included, passes through onDisable, which clears it).
template <World::Pass P>
CONVOY_LINE_ALIGNED void World::dispatch() {
    std::vector<Component*>& list = P == Pass::Physics ? physicsList_ : P == Pass::Frame ? frameList_ : lateList_;
    Component* const* items = list.data();  // the lists are only rebuilt between passes
    const size_t n = list.size();
    size_t i = 0;
    while (i < n) {
        try {
            for (; i < n; ++i) {
                // The components lie scattered on the heap: each is fetched a few calls ahead.
                if (i + 8 < n) __builtin_prefetch(items[i + 8]);
                Component* c = items[i];
                if (c->started_ & c->enableDelivered_) {
                    if constexpr (P == Pass::Physics) c->onPhysicsTick();
                    else if constexpr (P == Pass::Frame) c->onFrame();
                    else c->onLateFrame();
                }
            }
        } catch (const std::exception& e) {
            reportHookError(*items[i], passName(static_cast<int>(P)), e);
            ++i;
        } catch (...) {
            log::error(items[i]->typeInfo().name, ".", passName(static_cast<int>(P)), " on \"",
                       excerpt(items[i]->gameObject().name()), "\": unknown exception");
            ++i;
        }
    }
}

void World::frame(float realSeconds, const std::function<void()>& beforeTicks) {
    inFrame_ = true;
    ++frameCount_;
    if (!(realSeconds >= 0.0f)) realSeconds = 0.0f;
    unscaledTime_ += realSeconds;
    unscaledDelta_ = std::min(realSeconds, kMaxFrameSeconds);
    frameDelta_ = unscaledDelta_ * timeScale_;
    sceneTime_ += frameDelta_;
    routines_.beginFrame(frameCount_, frameDelta_);
    if (beforeTicks) beforeTicks();

    // Frame lengths arrive as floats; a microsecond of slack keeps 0.06f from losing its third step.
    while ((physicsSteps_ + 1) * 0.02 <= sceneTime_ + 1e-6) {
        ++physicsSteps_;
        physicsTime_ = double(physicsSteps_) * 0.02;  // exact decimal steps in the trace
        inPhysics_ = true;
        runPendingStarts();
        dispatch<Pass::Physics>();
        systems_.physicsStep(kFixedStep);
        inPhysics_ = false;
    }

    runPendingStarts();
    dispatch<Pass::Frame>();
    routines_.runDue();
    runPendingStarts();
    dispatch<Pass::Late>();
    systems_.present(frameDelta_);
    endOfFrame();
    inFrame_ = false;
}

void World::endOfFrame() {
    processDestroys();
    routines_.sweepIfNeeded();
    pollAsyncLoads();
    if (!pendingLoad_.empty()) {
        const std::string name = std::move(pendingLoad_);
        pendingLoad_.clear();
        inFrame_ = false;
        loadScene(name);
        inFrame_ = true;
    }
}

void World::markTreeChanged(const GameObject* o) noexcept {
    for (; o; o = o->transform_.parent_) ++o->treeChanges_;
}

void World::markStructureChanged(const GameObject& tree) noexcept {
    ++structureVersion_;
    ++hierarchyChanges_;
    markTreeChanged(&tree);
    if (!tickListsDirty_ && treeTicks(tree)) tickListsDirty_ = true;
}

}  // namespace convoy
