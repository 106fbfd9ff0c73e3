// Scene loading: the scene sources, loading a scene now or on a worker thread, replacing the
// current scene with a built one, the objects that survive loads, and the scopes templates are
// found in.
//
// Needs: a SceneSource per kind of scene (code, data files); prepare() may run on a worker
// thread and must not touch the world. How: a scene is prepared (read and checked), then built
// with every new root staged out of play; a failed build destroys what it staged and leaves the
// current scene untouched; a successful one unloads the old scene (survivors stay), puts the new
// roots and templates in place and brings them into play in scene order. An asynchronous load
// prepares on a std::async task (deferred to the first poll where there are no threads) and is
// built in pollAsyncLoads(), at most one per frame. Data:
// sources_, asyncLoads_, the staged_ and buildTemplates_ lists of a build, templatesByName_ and
// sceneTemplates_ of the current scene, survivors_.
#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/scene_loading.h"

namespace convoy {

namespace {
#ifdef __EMSCRIPTEN__
// The browser build has no threads: the scene is prepared on the main thread at the first
// poll, as a deterministic load waits for it, so frames keep their order.
constexpr std::launch kPrepareLaunch = std::launch::deferred;
#else
constexpr std::launch kPrepareLaunch = std::launch::async;
#endif
}  // namespace

std::unique_ptr<PreparedScene> detail::CodeSceneSource::prepare(std::string_view name, std::string& error) const {
    struct Prepared : PreparedScene {
        std::function<void(World&)> builder;
        bool build(World& w, std::string& err) override {
            try {
                builder(w);
                return true;
            } catch (const std::exception& e) {
                err = e.what();
                return false;
            }
        }
    };
    const auto* b = findBuilder(name);
    if (!b) {
        error = "unknown scene \"" + std::string(name) + "\"";
        return nullptr;
    }
    auto p = std::make_unique<Prepared>();
    p->builder = *b;
    return p;
}

// --- sources -------------------------------------------------------------------------------------

void World::addSceneSource(std::shared_ptr<SceneSource> source) { sources_.push_back(std::move(source)); }

void World::registerScene(std::string name, std::function<void(World&)> build) {
    auto& code = static_cast<detail::CodeSceneSource&>(*sources_.front());
    for (auto& [n, b] : code.scenes) {
        if (n == name) {
            b = std::move(build);
            return;
        }
    }
    code.scenes.emplace_back(std::move(name), std::move(build));
}

bool World::hasScene(std::string_view name) const {
    return std::any_of(sources_.begin(), sources_.end(), [&](auto& s) { return s->has(name); });
}

bool World::loadScene(std::string_view name) {
    const SceneSource* source = nullptr;
    for (auto& s : sources_)
        if (s->has(name)) {
            source = s.get();
            break;
        }
    if (!source) {
        log::error("cannot load scene \"", name, "\": no such scene");
        return false;
    }
    if (inFrame_ || changingScene_) {
        pendingLoad_ = name;
        return true;
    }
    std::string error;
    auto prepared = source->prepare(name, error);
    if (!prepared || !replaceScene(std::string(name), *prepared, error)) {
        log::error("cannot load scene \"", name, "\": ", error);
        return false;
    }
    return true;
}

std::shared_ptr<AsyncSceneLoad> World::loadSceneAsync(std::string_view name) {
    auto pending = std::make_unique<PendingAsync>();
    pending->state = std::make_shared<AsyncSceneLoad>();
    pending->state->sceneName = name;
    std::shared_ptr<SceneSource> source;
    for (auto& s : sources_)
        if (s->has(name)) {
            source = s;
            break;
        }
    if (!source) {
        pending->state->failed = true;
        pending->state->isDone = true;
        pending->state->error = "no such scene";
        log::error("cannot load scene \"", name, "\": no such scene");
        return pending->state;
    }
    pending->future = std::async(kPrepareLaunch, [source, n = std::string(name), err = pending->error] {
        try {
            return source->prepare(n, *err);
        } catch (const std::exception& e) {
            *err = e.what();
            return std::unique_ptr<PreparedScene>();
        }
    });
    auto state = pending->state;
    asyncLoads_.push_back(std::move(pending));
    return state;
}

void World::pollAsyncLoads() {
    for (size_t i = 0; i < asyncLoads_.size();) {
        PendingAsync& p = *asyncLoads_[i];
        if (!p.ready) {
            if (deterministicLoads_ || kPrepareLaunch == std::launch::deferred) p.future.wait();
            if (p.future.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                p.prepared = p.future.get();
                p.ready = true;
                if (!p.prepared) {
                    p.state->failed = true;
                    p.state->isDone = true;
                    p.state->error = *p.error;
                    log::error("cannot load scene \"", p.state->sceneName, "\": ", *p.error);
                    asyncLoads_.erase(asyncLoads_.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                p.state->progress = 0.9f;
            }
        }
        if (p.ready && p.state->allowActivation) {
            std::string error;
            auto state = p.state;
            auto prepared = std::move(p.prepared);
            asyncLoads_.erase(asyncLoads_.begin() + static_cast<std::ptrdiff_t>(i));
            if (replaceScene(state->sceneName, *prepared, error)) {
                state->progress = 1.0f;
            } else {
                state->failed = true;
                state->error = error;
                log::error("cannot load scene \"", state->sceneName, "\": ", error);
            }
            state->isDone = true;
            return;  // one scene change per frame
        }
        ++i;
    }
}

void World::unloadScene() {
    while (!roots_.empty()) destroyTree(*roots_.back());
    while (!sceneTemplates_.empty()) destroyTree(*sceneTemplates_.back());
    systems_.sceneUnloaded();
    routines_.sweep();
}

bool World::replaceScene(const std::string& name, PreparedScene& prepared, std::string& error) {
    changingScene_ = true;
    // The new scene's roots and templates, staged out of play.
    if (!buildStaged(prepared, error)) {
        changingScene_ = false;
        return false;
    }
    std::vector<GameObject*> newRoots;
    newRoots.swap(staged_);
    std::vector<GameObject*> newTemplates;
    newTemplates.swap(buildTemplates_);
    // The old scene out (survivors stay), the new one in its place with a fresh scene clock.
    unloadScene();
    for (GameObject* t : newTemplates) templatesByName_[t->name_] = t;
    sceneTemplates_ = std::move(newTemplates);
    sceneName_ = name;
    sceneTime_ = 0.0;
    physicsTime_ = 0.0;
    physicsSteps_ = 0;
    roots_ = newRoots;
    markStructureChanged();
    // Into play: created and enabled in scene order.
    enterNewScene(newRoots);
    // Objects destroyed during their own creation (a duplicate of a surviving singleton)
    // are gone before anything starts.
    processDestroys();
    changingScene_ = false;
    if (onSceneLoaded) onSceneLoaded(name);
    return true;
}

// Builds the prepared scene with every new root and template staged; a failed build leaves
// nothing of itself behind.
bool World::buildStaged(PreparedScene& prepared, std::string& error) {
    building_ = true;
    staged_.clear();
    buildTemplates_.clear();
    bool ok = false;
    try {
        ok = prepared.build(*this, error);
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown exception while building the scene";
    }
    building_ = false;
    if (!ok) {
        // Nothing of the failed scene stays; the current one is untouched.
        while (!staged_.empty()) destroyTree(*staged_.back());
        while (!buildTemplates_.empty()) destroyTree(*buildTemplates_.back());
    }
    return ok;
}

// The whole scene is in play (and findable) before the first creation hook runs; then every
// object is created and enabled in scene order, before anything starts. Hooks may reorder,
// move or mark roots, so the walk follows the roots as they were built.
void World::enterNewScene(const std::vector<GameObject*>& newRoots) {
    std::vector<Ref<GameObject>> entering;
    entering.reserve(newRoots.size());
    for (GameObject* r : newRoots) {
        markInPlay(*r, true);
        entering.push_back(r->ref());
    }
    for (const Ref<GameObject>& r : entering) {
        GameObject* o = r.get();
        if (!o) continue;
        GameObject* parent = o->transform_.parent_;
        activateTree(*o, parent ? parent->activeInHierarchy_ : true, true);
    }
}

// --- survivors and templates ---------------------------------------------------------------------

void World::keepAcrossLoads(GameObject& object) {
    if (object.survivesLoads_) return;
    if (object.transform_.parent_) object.transform_.setParent(nullptr, true);
    auto it = std::find(roots_.begin(), roots_.end(), &object);
    if (it == roots_.end()) return;
    roots_.erase(it);
    object.survivesLoads_ = true;
    survivors_.push_back(&object);
    markStructureChanged();
}

// A template made while a scene is being built belongs to that build: findable by the build at
// once, by everyone once the build has succeeded.
GameObject& World::createTemplate(std::string name) {
    auto* o = new GameObject(*this, name);
    o->isTemplate_ = true;
    templateRoots_.push_back(o);
    // A scene's templates are only findable for everyone once its build has succeeded, so
    // a failed build cannot hide the current scene's template of the same name.
    if (building_) buildTemplates_.push_back(o);
    else templatesByName_[name] = o;
    return *o;
}

GameObject* World::findTemplate(std::string_view name) const {
    if (building_) {
        for (auto it = buildTemplates_.rbegin(); it != buildTemplates_.rend(); ++it)
            if ((*it)->name_ == name) return *it;
    }
    auto it = templatesByName_.find(std::string(name));
    return it == templatesByName_.end() ? nullptr : it->second;
}

}  // namespace convoy
