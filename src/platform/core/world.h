#pragma once
// The world: every scene object, the active scene, the clock and the frame loop.
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/layers.h"
#include "platform/core/object.h"
#include "platform/core/random.h"
#include "platform/core/routine.h"
#include "platform/core/routine_scheduler.h"
#include "platform/core/world_systems.h"

namespace convoy {

// A scene read and checked (possibly on a worker thread), ready to be built on the main thread.
class PreparedScene {
public:
    virtual ~PreparedScene() = default;
    // Creates the scene's root objects with world.create(); false (and error) leaves nothing behind.
    virtual bool build(World& world, std::string& error) = 0;
};

// Where scenes come from: code (tests) or data files.
class SceneSource {
public:
    virtual ~SceneSource() = default;
    virtual bool has(std::string_view name) const = 0;
    // Must be safe to call from a worker thread: it may not touch the world.
    virtual std::unique_ptr<PreparedScene> prepare(std::string_view name, std::string& error) const = 0;
};

struct AsyncSceneLoad {
    std::string sceneName;
    float progress = 0.0f;  // 0..0.9 while reading, 1 once the scene has replaced the old one
    bool isDone = false;
    bool allowActivation = true;  // while false the read scene waits at 0.9
    bool failed = false;
    std::string error;
};

class World {
public:
    static constexpr float kFixedStep = 0.02f;
    static constexpr float kMaxFrameSeconds = 1.0f / 3.0f;

    explicit World(uint64_t seed = 1);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World& current();
    static bool exists() noexcept;

    // --- objects ------------------------------------------------------------------------
    // A new object. With a parent it joins the parent's state; without one it becomes a
    // root of the scene being built, or of the active scene (in play at once) otherwise.
    GameObject& create(std::string name, GameObject* parent = nullptr);
    // A template root: kept out of play, found by name. Templates made while a scene is
    // being built belong to that scene; others stay for the whole run.
    GameObject& createTemplate(std::string name);
    GameObject* findTemplate(std::string_view name) const;

    // Copies of a template (or of any object), named "<name>(Clone)", created at once.
    GameObject& spawn(const GameObject& original, Vec3 position, Quat rotation);
    GameObject& spawn(const GameObject& original, Transform& parent);  // keeps the template's local placement
    GameObject& spawn(const GameObject& original);                     // at the template's own placement

    // Takes effect at the end of the frame (or after `delaySeconds` of scaled time).
    void destroy(GameObject& object, float delaySeconds = 0.0f);
    void destroy(Component& component);
    // Only for objects out of play (templates, scenes being built): gone at once.
    void destroyImmediate(GameObject& object);
    void keepAcrossLoads(GameObject& object);

    // --- finding, in scene order (roots in order, children in sibling order) --------------
    GameObject* findWithTag(TagId tag) const;  // first active object
    void findAllWithTag(TagId tag, std::vector<GameObject*>& out) const;
    // The same by the tag's text, for tools and bots: a text no object was ever given finds
    // nothing, and nothing is interned.
    GameObject* findWithTag(std::string_view tag) const;
    void findAllWithTag(std::string_view tag, std::vector<GameObject*>& out) const;
    GameObject* find(std::string_view name) const;                   // first active object of that name
    Component* findFirstComponent(std::string_view typeName) const;  // on an active object
    template <class T>
    T* findObjectOfType() const;
    void forEachInPlay(const std::function<void(GameObject&)>& fn) const;
    const std::vector<GameObject*>& sceneRoots() const noexcept { return roots_; }
    const std::vector<GameObject*>& survivingRoots() const noexcept { return survivors_; }

    // --- scenes -------------------------------------------------------------------------
    void addSceneSource(std::shared_ptr<SceneSource> source);
    void registerScene(std::string name, std::function<void(World&)> build);  // built in code
    bool hasScene(std::string_view name) const;
    // Between frames: at once. During a frame: at its end. False when the scene is unknown
    // or could not be read (the current scene stays).
    bool loadScene(std::string_view name);
    std::shared_ptr<AsyncSceneLoad> loadSceneAsync(std::string_view name);
    const std::string& sceneName() const noexcept { return sceneName_; }
    bool isBuildingScene() const noexcept { return building_; }
    // Headless runs wait for a background read at the end of the frame that started it,
    // so every run is the same frame for frame.
    void setDeterministicLoads(bool on) { deterministicLoads_ = on; }
    std::function<void(const std::string&)> onSceneLoaded;

    // --- the frame ------------------------------------------------------------------------
    // One whole frame. `beforeTicks` runs first, inside the frame (scripted input and
    // window events go there, so what they start behaves as if done by a component).
    void frame(float realSeconds, const std::function<void()>& beforeTicks = {});
    bool inFrame() const noexcept { return inFrame_; }
    bool inPhysicsTick() const noexcept { return inPhysics_; }
    // Scaled seconds since the scene started (the fixed-step clock inside a physics tick).
    float time() const noexcept;
    double timeExact() const noexcept { return inPhysics_ ? physicsTime_ : sceneTime_; }
    float deltaTime() const noexcept { return inPhysics_ ? kFixedStep : frameDelta_; }
    float unscaledTime() const noexcept { return static_cast<float>(unscaledTime_); }
    // This frame's real seconds, capped like the scaled ones, whatever the time scale.
    float unscaledDeltaTime() const noexcept { return unscaledDelta_; }
    float timeScale() const noexcept { return timeScale_; }
    void setTimeScale(float scale) { timeScale_ = scale < 0.0f ? 0.0f : scale; }
    uint64_t frameCount() const noexcept { return frameCount_; }

    Random& random() noexcept { return random_; }

    // --- engine services ------------------------------------------------------------------
    template <class S>
    S& system() {
        return systems_.get<S>();
    }
    template <class S>
    S* findSystem() const {
        return systems_.find<S>();
    }

    // --- layers ---------------------------------------------------------------------------
    int layerFromName(std::string_view name) const { return layers_.fromName(name); }  // -1 when unknown
    const std::string& layerName(int layer) const { return layers_.name(layer); }
    int addLayer(std::string_view name) { return layers_.add(name); }  // the layer's number (existing or new)

    // --- used by GameObject and Component ------------------------------------------------
    void componentAdded(Component& c);
    void setObjectActive(GameObject& o, bool active);
    void setComponentEnabled(Component& c, bool enabled);
    void reparent(GameObject& o, GameObject* newParent, int index = -1);
    std::vector<GameObject*>& siblingsOf(GameObject& o);
    RoutineHandle startRoutine(Component& owner, Routine routine) { return routines_.start(owner, std::move(routine)); }
    void stopRoutine(RoutineHandle handle) { routines_.stop(handle); }
    void stopAllRoutines(Component& owner) { routines_.stopAll(owner); }
    void invoke(Component& owner, std::string_view method, float seconds) { routines_.invoke(owner, method, seconds); }
    bool isInvoking(const Component& owner, std::string_view method) const {
        return routines_.isInvoking(owner, method);
    }
    void cancelInvoke(Component& owner, std::string_view method) { routines_.cancelInvoke(owner, method); }
    void scheduleResume(Routine::Handle h, float seconds) { routines_.resumeAfter(h, seconds); }
    void markStructureChanged() noexcept {
        tickListsDirty_ = true;
        ++structureVersion_;
        ++hierarchyChanges_;
        ++wholeSceneChanges_;
    }
    // A change that only touches `tree` (its place, its objects or their components): the tick
    // lists are built again only when something in the tree ticks.
    void markStructureChanged(const GameObject& tree) noexcept;
    // Changes whenever objects or components come, go, move in the hierarchy or are switched on
    // or off: what is cached of the scene's components holds while it stays the same.
    uint64_t structureVersion() const noexcept { return structureVersion_; }
    // Grows with a change not recorded on the trees it touches (a scene's roots replaced):
    // a reader of GameObject::treeChanges() checks this too.
    uint64_t wholeSceneChanges() const noexcept { return wholeSceneChanges_; }
    detail::SlotTable& objectSlots() noexcept { return objectSlots_; }
    detail::SlotTable& componentSlots() noexcept { return componentSlots_; }

private:
    // `o` and every object above it (none for null): see GameObject::treeChanges().
    static void markTreeChanged(const GameObject* o) noexcept;
    enum class Pass { Physics, Frame, Late };

    template <Pass P>
    void dispatch();
    void runPendingStarts();
    void endOfFrame();
    void processDestroys();
    void destroyTree(GameObject& root);
    void rebuildTickLists();
    void enterPlay(GameObject& root);
    void markInPlay(GameObject& root, bool parentActive);
    void activateTree(GameObject& o, bool parentActive, bool enteringPlay);
    void createComponent(Component& c);
    void enableComponent(Component& c);
    void disableComponent(Component& c);
    bool replaceScene(const std::string& name, PreparedScene& prepared, std::string& error);
    bool buildStaged(PreparedScene& prepared, std::string& error);
    void enterNewScene(const std::vector<GameObject*>& newRoots);
    const std::vector<GameObject*>& activeWithTag(TagId tag) const;
    void unloadScene();
    void pollAsyncLoads();
    GameObject& cloneTree(const GameObject& original);
    void removeFromContainer(GameObject& o);

    detail::SlotTable objectSlots_;
    detail::SlotTable componentSlots_;
    detail::SlotTable* previousObjectSlots_;
    detail::SlotTable* previousComponentSlots_;
    World* previousWorld_;

    std::vector<GameObject*> roots_;
    std::vector<GameObject*> survivors_;
    std::vector<GameObject*> staged_;
    std::vector<GameObject*> templateRoots_;
    std::unordered_map<std::string, GameObject*> templatesByName_;
    std::vector<GameObject*> sceneTemplates_;
    std::vector<GameObject*> buildTemplates_;

    std::vector<Component*> physicsList_, frameList_, lateList_;
    bool tickListsDirty_ = true;
    uint64_t structureVersion_ = 1;
    // Grows whenever objects come, go or move in the hierarchy, or their activity in it flips
    // (also halfway through a tree being switched on or off, when its hooks may already search
    // the scene); components coming, going or being switched leave it.
    uint64_t hierarchyChanges_ = 1;
    // Per tag id, the active objects with that tag in scene order: filled by one walk of the
    // scene at the first search after the hierarchy, an activity or a tag changed.
    mutable std::vector<std::vector<GameObject*>> activeByTag_;
    mutable uint64_t byTagHierarchy_ = 0, byTagTags_ = 0;
    uint64_t wholeSceneChanges_ = 1;
    std::vector<Ref<Component>> pendingStart_, pendingScratch_;

    std::vector<Ref<GameObject>> destroyQueue_, destroyScratch_;
    std::vector<Ref<Component>> componentDestroyQueue_;
    std::vector<GameObject*> treeScratch_;

    RoutineScheduler routines_{*this};

    std::vector<std::shared_ptr<SceneSource>> sources_;
    std::string sceneName_;
    std::string pendingLoad_;
    bool building_ = false;
    bool changingScene_ = false;  // building the new scene or creating its objects
    bool deterministicLoads_ = true;
    struct PendingAsync;
    std::vector<std::unique_ptr<PendingAsync>> asyncLoads_;

    double sceneTime_ = 0.0;
    double physicsTime_ = 0.0;
    uint64_t physicsSteps_ = 0;
    double unscaledTime_ = 0.0;
    float frameDelta_ = 0.0f;
    float unscaledDelta_ = 0.0f;
    float timeScale_ = 1.0f;
    uint64_t frameCount_ = 0;
    bool inFrame_ = false;
    bool inPhysics_ = false;

    Random random_;
    SystemList systems_;
    Layers layers_;
};

template <class T>
T* World::findObjectOfType() const {
    T* found = nullptr;
    auto visit = [&](auto&& self, GameObject& o) -> bool {
        if (!o.activeInHierarchy()) return false;
        if ((found = o.getComponent<T>())) return true;
        for (GameObject* c : o.transform().children())
            if (self(self, *c)) return true;
        return false;
    };
    for (GameObject* r : roots_)
        if (visit(visit, *r)) return found;
    for (GameObject* r : survivors_)
        if (visit(visit, *r)) return found;
    return nullptr;
}

// Game-facing clock, on the current world.
namespace Time {
inline float deltaTime() { return World::current().deltaTime(); }
inline float time() { return World::current().time(); }
inline float fixedDeltaTime() { return World::kFixedStep; }
inline float timeScale() { return World::current().timeScale(); }
inline void setTimeScale(float s) { World::current().setTimeScale(s); }
inline float unscaledTime() { return World::current().unscaledTime(); }
inline float unscaledDeltaTime() { return World::current().unscaledDeltaTime(); }
inline uint64_t frameCount() { return World::current().frameCount(); }
}  // namespace Time

inline Random& random() { return World::current().random(); }

}  // namespace convoy
