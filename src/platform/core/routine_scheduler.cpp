#include "platform/core/routine_scheduler.h"

#include <algorithm>

#include "platform/core/hook_guard.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

namespace convoy {

using detail::guarded;
using detail::reportHookError;

void WaitSeconds::await_suspend(Routine::Handle h) const { h.promise().world->scheduleResume(h, seconds); }

RoutineScheduler::RoutineScheduler(World& world) : world_(world) { timers_.reserve(64); }

RoutineScheduler::~RoutineScheduler() { clear(); }

void RoutineScheduler::clear() {
    for (auto& t : timers_)
        if (t.kind == Timer::Kind::Routine && t.handle && !t.dead) t.handle.destroy();
    timers_.clear();
}

RoutineScheduler::Timer RoutineScheduler::timerFor(Timer::Kind kind, float seconds) {
    Timer t{kind};
    t.seq = nextSeq_++;
    t.frame = frame_;
    t.due = clock_ + std::max(0.0f, seconds);
    return t;
}

// --- routines ----------------------------------------------------------------------------------

RoutineHandle RoutineScheduler::start(Component& owner, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) return {};
    const uint64_t id = nextRoutineId_++;
    auto& p = h.promise();
    p.world = &world_;
    p.id = id;
    const Ref<Component> ref = owner.ref();
    p.ownerSlot = ref.slotIndex();
    p.ownerGeneration = ref.slotGeneration();
    resume(h, id);
    return {id};
}

void RoutineScheduler::resume(Routine::Handle h, uint64_t id) {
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
    if (stop) this->stop({id});
}

void RoutineScheduler::resumeAfter(Routine::Handle h, float seconds) {
    auto& p = h.promise();
    Timer t = timerFor(Timer::Kind::Routine, seconds);
    t.owner = Ref<Component>::fromSlot(p.ownerSlot, p.ownerGeneration);
    t.handle = h;
    t.routineId = p.id;
    timers_.push_back(t);
}

void RoutineScheduler::stop(RoutineHandle handle) {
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
            needsSweep_ = true;
        }
    }
}

void RoutineScheduler::stopAll(Component& owner) {
    const Ref<Component> ref = owner.ref();
    for (auto& r : running_)
        if (r.owner == ref) r.stopRequested = true;
    for (auto& t : timers_) {
        if (!t.dead && t.kind == Timer::Kind::Routine && t.owner == ref) {
            t.dead = true;
            t.handle.destroy();
            needsSweep_ = true;
        }
    }
}

// --- delayed calls -----------------------------------------------------------------------------

void RoutineScheduler::invoke(Component& owner, std::string_view method, float seconds) {
    const MethodInfo* m = owner.typeInfo().method(method);
    if (!m) {
        log::error(owner.typeInfo().name, ": cannot invoke \"", method, "\": no such method");
        return;
    }
    Timer t = timerFor(Timer::Kind::Invoke, seconds);
    t.owner = owner.ref();
    t.method = m;
    timers_.push_back(t);
}

bool RoutineScheduler::isInvoking(const Component& owner, std::string_view method) const {
    const Ref<Component> ref = owner.ref();
    return std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) {
        return !t.dead && t.kind == Timer::Kind::Invoke && t.owner == ref &&
               (method.empty() || t.method->name == method);
    });
}

void RoutineScheduler::cancelInvoke(Component& owner, std::string_view method) {
    const Ref<Component> ref = owner.ref();
    for (auto& t : timers_) {
        if (!t.dead && t.kind == Timer::Kind::Invoke && t.owner == ref &&
            (method.empty() || t.method->name == method)) {
            t.dead = true;
            needsSweep_ = true;
        }
    }
}

void RoutineScheduler::destroyAfter(GameObject& object, float seconds) {
    Timer t = timerFor(Timer::Kind::Destroy, seconds);
    t.object = object.ref();
    timers_.push_back(t);
}

// --- running what came due ---------------------------------------------------------------------

void RoutineScheduler::runDue() {
    const double now = clock_ + 1e-9;
    // Index loop: running a timer may schedule more (appended, so order is kept; those
    // belong to this frame and wait for the next).
    for (size_t i = 0; i < timers_.size(); ++i) {
        if (timers_[i].dead || timers_[i].frame == frame_ || timers_[i].due > now) continue;
        timers_[i].dead = true;
        needsSweep_ = true;
        Timer t = timers_[i];  // a copy: running it may add timers
        switch (t.kind) {
            case Timer::Kind::Routine:
                if (t.owner.exists()) resume(t.handle, t.routineId);
                else t.handle.destroy();
                break;
            case Timer::Kind::Invoke:
                if (Component* c = t.owner.get())
                    guarded(*c, t.method->name.c_str(), [&] { t.method->call(*c, Arg{}); });
                break;
            case Timer::Kind::Destroy:
                if (GameObject* o = t.object.get()) world_.destroy(*o);
                break;
        }
    }
    sweepIfNeeded();
}

// Drops finished timers and those whose owner is gone (their routines end here).
void RoutineScheduler::sweep() {
    for (auto& t : timers_) {
        if (t.dead) continue;
        const bool ownerGone = t.kind == Timer::Kind::Destroy ? !t.object.exists() : !t.owner.exists();
        if (!ownerGone) continue;
        t.dead = true;
        if (t.kind == Timer::Kind::Routine) t.handle.destroy();
    }
    std::erase_if(timers_, [](const Timer& t) { return t.dead; });
    needsSweep_ = false;
}

}  // namespace convoy
