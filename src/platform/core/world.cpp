// The world: objects and their components, the lifecycle (creation, enabling, start,
// destruction at the end of the frame), the frame loop with its fixed physics steps, the clocks,
// routines and delayed calls, systems and layers. Scene loading is in scene_loading.cpp.
//
// Needs: the field tables (reflect.h) to copy components, and the slot tables (handle.h) that
// handles resolve through. How: objects live in root lists (the scene, survivors, templates,
// a build's staged roots) and are owned by the world; the tick lists hold the components whose
// type overrides each tick hook, rebuilt only when the structure changed; timers are one vector
// ordered by due time and sequence. Data: the lists and tables below, all in World.
#include "platform/core/world.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/text.h"
#include "platform/core/scene_loading.h"

namespace convoy {

namespace {
World* g_current = nullptr;

const char* passName(int pass) {
    switch (pass) {
        case 0: return "onPhysicsTick";
        case 1: return "onFrame";
        default: return "onLateFrame";
    }
}

void reportHookError(const Component& c, const char* hook, const std::exception& e) {
    log::error(c.typeInfo().name, ".", hook, " on \"", excerpt(c.gameObject().name()), "\": ", e.what());
}

template <class Fn>
void guarded(Component& c, const char* hook, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        reportHookError(c, hook, e);
    } catch (...) {
        log::error(c.typeInfo().name, ".", hook, " on \"", excerpt(c.gameObject().name()), "\": unknown exception");
    }
}

}  // namespace

struct World::Timer {
    enum class Kind : uint8_t { Routine, Invoke, Destroy };
    Kind kind;
    bool dead = false;
    uint64_t seq;
    uint64_t frame;  // the frame that scheduled it: it never runs in that same frame
    double due;
    Ref<Component> owner;
    Ref<GameObject> object;
    Routine::Handle handle{};
    uint64_t routineId = 0;
    const MethodInfo* method = nullptr;
};

// --- construction -----------------------------------------------------------------------

World::World(uint64_t seed) : random_(seed) {
    previousWorld_ = g_current;
    previousObjectSlots_ = detail::g_objectTable;
    previousComponentSlots_ = detail::g_componentTable;
    g_current = this;
    detail::g_objectTable = &objectSlots_;
    detail::g_componentTable = &componentSlots_;
    layers_.resize(32);
    layers_[0] = "Default";
    layers_[1] = "TransparentFX";
    layers_[2] = "Ignore Raycast";
    layers_[4] = "Water";
    layers_[5] = "UI";
    sources_.push_back(std::make_shared<detail::CodeSceneSource>());
    timers_.reserve(64);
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
    for (auto& t : timers_)
        if (t.kind == Timer::Kind::Routine && t.handle && !t.dead) t.handle.destroy();
    timers_.clear();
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
            markStructureChanged();
        }
    } else if (building_) {
        staged_.push_back(o);
    } else {
        roots_.push_back(o);
        o->inPlay_ = true;
        o->activeInHierarchy_ = true;
        markStructureChanged();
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
        if (auto it = objectMap.find(r.slotIndex()); it != objectMap.end() && r.get() &&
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
                log::warning("cannot copy component ", c->type_->name, " of \"", src.name_, "\": it has no default form");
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
        Timer t{Timer::Kind::Destroy};
        t.seq = nextTimerSeq_++;
        t.frame = frameCount_;
        t.due = timerClock_ + delaySeconds;
        t.object = object.ref();
        timers_.push_back(t);
        return;
    }
    if (object.destroyRequested_) return;
    object.destroyRequested_ = true;
    destroyQueue_.push_back(object.ref());
}

void World::destroy(Component& component) { componentDestroyQueue_.push_back(component.ref()); }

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
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i] == o) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}
}  // namespace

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
        if (it != templatesByName_.end() && it->second == &o) templatesByName_.erase(it);
        return;
    }
    // The list its flags say first; the others only if it was not there.
    if (eraseFromBack(siblingsOf(o), &o)) return;
    for (auto* list : {&roots_, &survivors_, &staged_})
        if (eraseFromBack(*list, &o)) return;
}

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
    markStructureChanged();
    if (newParent && newParent->inPlay_ && !o.inPlay_) {
        enterPlay(o);
    } else if (o.inPlay_) {
        activateTree(o, newParent ? newParent->activeInHierarchy_ : true, false);
    }
}

// --- lifecycle ------------------------------------------------------------------------------

void World::createComponent(Component& c) {
    c.created_ = true;
    guarded(c, "onCreate", [&] { c.onCreate(); });
}

void World::enableComponent(Component& c) {
    c.enableDelivered_ = true;
    if (!c.started_) pendingStart_.push_back(c.ref());
    guarded(c, "onEnable", [&] { c.onEnable(); });
}

void World::disableComponent(Component& c) {
    c.enableDelivered_ = false;
    guarded(c, "onDisable", [&] { c.onDisable(); });
}

void World::activateTree(GameObject& o, bool parentActive, bool enteringPlay) {
    const bool active = parentActive && o.activeSelf_;
    if (!enteringPlay && active == o.activeInHierarchy_) return;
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
    markStructureChanged();
}

void World::enterPlay(GameObject& root) {
    const bool parentActive = root.transform_.parent_ ? root.transform_.parent_->activeInHierarchy_ : true;
    markInPlay(root, parentActive);
    activateTree(root, parentActive, true);
}

void World::componentAdded(Component& c) {
    GameObject& o = *c.owner_;
    if (!o.inPlay_) return;
    markStructureChanged();
    if (!o.activeInHierarchy_) return;
    createComponent(c);
    if (c.enabled_ && o.activeInHierarchy_) enableComponent(c);
}

void World::setObjectActive(GameObject& o, bool active) {
    if (o.activeSelf_ == active) return;
    o.activeSelf_ = active;
    ++structureVersion_;
    if (!o.inPlay_) return;
    activateTree(o, o.transform_.parent_ ? o.transform_.parent_->activeInHierarchy_ : true, false);
}

void World::setComponentEnabled(Component& c, bool enabled) {
    if (c.enabled_ == enabled) return;
    c.enabled_ = enabled;
    ++structureVersion_;
    GameObject& o = *c.owner_;
    if (!o.inPlay_ || !o.activeInHierarchy_ || !c.created_ || c.destroyed_) return;
    if (enabled) enableComponent(c);
    else if (c.enableDelivered_) disableComponent(c);
}

void World::destroyTree(GameObject& root) {
    treeScratch_.clear();
    auto collect = [this](auto&& self, GameObject& o) -> void {
        treeScratch_.push_back(&o);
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
    removeFromContainer(root);
    // Children go first so no object outlives its parent's memory.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        (*it)->transform_.children_.clear();
        delete *it;
    }
    tree.clear();
    if (treeScratch_.capacity() < tree.capacity()) tree.swap(treeScratch_);
    markStructureChanged();
    timersNeedSweep_ = true;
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
            list.erase(std::remove_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; }), list.end());
            markStructureChanged();
            timersNeedSweep_ = true;
        }
    }
}

// --- finding ----------------------------------------------------------------------------------

namespace {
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

GameObject* World::findWithTag(TagId tag) const {
    GameObject* found = nullptr;
    auto test = [&](GameObject& o) { return o.compareTag(tag) ? (found = &o, true) : false; };
    if (visitActive(roots_, test) || visitActive(survivors_, test)) return found;
    return nullptr;
}

void World::findAllWithTag(TagId tag, std::vector<GameObject*>& out) const {
    auto test = [&](GameObject& o) {
        if (o.compareTag(tag)) out.push_back(&o);
        return false;
    };
    visitActive(roots_, test);
    visitActive(survivors_, test);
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

Component* World::findFirstComponent(std::string_view typeName) const {
    Component* found = nullptr;
    auto test = [&](GameObject& o) { return (found = o.getComponentByTypeName(typeName)) != nullptr; };
    if (visitActive(roots_, test) || visitActive(survivors_, test)) return found;
    return nullptr;
}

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
    structureDirty_ = false;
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
    if (structureDirty_) rebuildTickLists();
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
    timerClock_ += frameDelta_;
    if (beforeTicks) beforeTicks();

    // Frame lengths arrive as floats; a microsecond of slack keeps 0.06f from losing its third step.
    while ((physicsSteps_ + 1) * 0.02 <= sceneTime_ + 1e-6) {
        ++physicsSteps_;
        physicsTime_ = double(physicsSteps_) * 0.02;  // exact decimal steps in the trace
        inPhysics_ = true;
        runPendingStarts();
        dispatch<Pass::Physics>();
        for (auto& [type, sys] : systems_) sys->physicsStep(kFixedStep);
        inPhysics_ = false;
    }

    runPendingStarts();
    dispatch<Pass::Frame>();
    runTimers();
    runPendingStarts();
    dispatch<Pass::Late>();
    for (WorldSystem* s : presentOrder_) s->present(frameDelta_);
    endOfFrame();
    inFrame_ = false;
}

void World::endOfFrame() {
    processDestroys();
    if (timersNeedSweep_) sweepTimers();
    pollAsyncLoads();
    if (!pendingLoad_.empty()) {
        const std::string name = std::move(pendingLoad_);
        pendingLoad_.clear();
        inFrame_ = false;
        loadScene(name);
        inFrame_ = true;
    }
}

// --- routines and delayed calls ---------------------------------------------------------------

void WaitSeconds::await_suspend(Routine::Handle h) const { h.promise().world->scheduleResume(h, seconds); }

RoutineHandle World::startRoutine(Component& owner, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) return {};
    const uint64_t id = nextRoutineId_++;
    auto& p = h.promise();
    p.world = this;
    p.id = id;
    p.ownerSlot = owner.slot_;
    p.ownerGeneration = owner.generation_;
    resumeRoutine(h, id);
    return {id};
}

void World::resumeRoutine(Routine::Handle h, uint64_t id) {
    auto& p = h.promise();
    running_.push_back({id, Ref<Component>::fromSlot(p.ownerSlot, p.ownerGeneration), false});
    h.resume();
    const bool stop = running_.back().stopRequested;
    running_.pop_back();
    if (h.done()) {
        if (p.error) {
            try {
                std::rethrow_exception(p.error);
            } catch (const std::exception& e) {
                Component* owner = Ref<Component>::fromSlot(p.ownerSlot, p.ownerGeneration).get();
                if (owner) reportHookError(*owner, "routine", e);
                else log::error("routine: ", e.what());
            } catch (...) {
                log::error("routine ended with an unknown error");
            }
        }
        h.destroy();
        return;
    }
    if (stop) stopRoutine({id});
}

void World::scheduleResume(Routine::Handle h, float seconds) {
    auto& p = h.promise();
    Timer t{Timer::Kind::Routine};
    t.seq = nextTimerSeq_++;
    t.frame = frameCount_;
    t.due = timerClock_ + std::max(0.0f, seconds);
    t.owner = Ref<Component>::fromSlot(p.ownerSlot, p.ownerGeneration);
    t.handle = h;
    t.routineId = p.id;
    timers_.push_back(t);
}

void World::stopRoutine(RoutineHandle handle) {
    if (!handle) return;
    for (auto& r : running_)
        if (r.id == handle.id) {
            r.stopRequested = true;
            return;
        }
    for (auto& t : timers_) {
        if (!t.dead && t.kind == Timer::Kind::Routine && t.routineId == handle.id) {
            t.dead = true;
            t.handle.destroy();
            timersNeedSweep_ = true;
        }
    }
}

void World::stopAllRoutines(Component& owner) {
    const Ref<Component> ref = owner.ref();
    for (auto& r : running_)
        if (r.owner == ref) r.stopRequested = true;
    for (auto& t : timers_) {
        if (!t.dead && t.kind == Timer::Kind::Routine && t.owner == ref) {
            t.dead = true;
            t.handle.destroy();
            timersNeedSweep_ = true;
        }
    }
}

void World::invoke(Component& owner, std::string_view method, float seconds) {
    const MethodInfo* m = owner.typeInfo().method(method);
    if (!m) {
        log::error(owner.typeInfo().name, ": cannot invoke \"", method, "\": no such method");
        return;
    }
    Timer t{Timer::Kind::Invoke};
    t.seq = nextTimerSeq_++;
    t.frame = frameCount_;
    t.due = timerClock_ + std::max(0.0f, seconds);
    t.owner = owner.ref();
    t.method = m;
    timers_.push_back(t);
}

bool World::isInvoking(const Component& owner, std::string_view method) const {
    const Ref<Component> ref = owner.ref();
    return std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) {
        return !t.dead && t.kind == Timer::Kind::Invoke && t.owner == ref && (method.empty() || t.method->name == method);
    });
}

void World::cancelInvoke(Component& owner, std::string_view method) {
    const Ref<Component> ref = owner.ref();
    for (auto& t : timers_) {
        if (!t.dead && t.kind == Timer::Kind::Invoke && t.owner == ref && (method.empty() || t.method->name == method)) {
            t.dead = true;
            timersNeedSweep_ = true;
        }
    }
}

void World::runTimers() {
    const double now = timerClock_ + 1e-9;
    // Index loop: running a timer may schedule more (appended, so order is kept; those
    // belong to this frame and wait for the next).
    for (size_t i = 0; i < timers_.size(); ++i) {
        if (timers_[i].dead || timers_[i].frame == frameCount_ || timers_[i].due > now) continue;
        timers_[i].dead = true;
        timersNeedSweep_ = true;
        Timer t = timers_[i];  // a copy: running it may add timers
        switch (t.kind) {
            case Timer::Kind::Routine:
                if (t.owner.exists()) resumeRoutine(t.handle, t.routineId);
                else t.handle.destroy();
                break;
            case Timer::Kind::Invoke:
                if (Component* c = t.owner.get()) guarded(*c, t.method->name.c_str(), [&] { t.method->call(*c, Arg{}); });
                break;
            case Timer::Kind::Destroy:
                if (GameObject* o = t.object.get()) destroy(*o);
                break;
        }
    }
    if (timersNeedSweep_) sweepTimers();
}

// Drops finished timers and those whose owner is gone (their routines end here).
void World::sweepTimers() {
    for (auto& t : timers_) {
        if (t.dead) continue;
        const bool ownerGone = t.kind == Timer::Kind::Destroy ? !t.object.exists() : !t.owner.exists();
        if (!ownerGone) continue;
        t.dead = true;
        if (t.kind == Timer::Kind::Routine) t.handle.destroy();
    }
    std::erase_if(timers_, [](const Timer& t) { return t.dead; });
    timersNeedSweep_ = false;
}

// --- layers ------------------------------------------------------------------------------------

int World::layerFromName(std::string_view name) const {
    for (size_t i = 0; i < layers_.size(); ++i)
        if (!layers_[i].empty() && layers_[i] == name) return static_cast<int>(i);
    return -1;
}

const std::string& World::layerName(int layer) const {
    static const std::string none;
    return layer >= 0 && layer < static_cast<int>(layers_.size()) ? layers_[static_cast<size_t>(layer)] : none;
}

int World::addLayer(std::string_view name) {
    if (int existing = layerFromName(name); existing >= 0) return existing;
    for (size_t i = 8; i < layers_.size(); ++i) {
        if (layers_[i].empty()) {
            layers_[i] = name;
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace convoy
