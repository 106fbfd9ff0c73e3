#pragma once
// Timed routines and delayed calls (a registered method by name, or a destruction): each waits
// on a clock of scaled seconds of its own, which unlike the scene clock does not restart at a
// scene load, so waits of objects that survive a load keep their length. What came due runs
// once per frame, in the order it was scheduled, never in the frame that scheduled it.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace convoy {

class World;

class RoutineScheduler {
public:
    explicit RoutineScheduler(World& world);
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // A frame begins: what is scheduled from now on belongs to `frame`, and the clock moves on.
    void beginFrame(uint64_t frame, double scaledSeconds) {
        frame_ = frame;
        clock_ += scaledSeconds;
    }

    // Starting a routine runs it at once up to its first wait.
    RoutineHandle start(Component& owner, Routine routine);
    void stop(RoutineHandle handle);
    void stopAll(Component& owner);
    void resumeAfter(Routine::Handle h, float seconds);

    void invoke(Component& owner, std::string_view method, float seconds);
    bool isInvoking(const Component& owner, std::string_view method) const;
    void cancelInvoke(Component& owner, std::string_view method);
    void destroyAfter(GameObject& object, float seconds);

    // Runs every timer that came due, in the order they were scheduled.
    void runDue();
    // Objects or components went: the timers they owned go at the next sweep (their routines end).
    void ownersMayBeGone() noexcept { needsSweep_ = true; }
    void sweepIfNeeded() {
        if (needsSweep_) sweep();
    }
    void sweep();
    // Ends every routine still waiting and drops every timer.
    void clear();

private:
    struct Timer {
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
    // A routine being resumed; a stop asked for while it runs takes effect at its next wait.
    struct Running {
        uint64_t id;
        Ref<Component> owner;
        bool stopRequested;
    };

    Timer timerFor(Timer::Kind kind, float seconds);
    void resume(Routine::Handle h, uint64_t id);

    World& world_;
    std::vector<Timer> timers_;
    std::vector<Running> running_;
    uint64_t nextSeq_ = 1;
    uint64_t nextRoutineId_ = 1;
    uint64_t frame_ = 0;
    double clock_ = 0.0;
    bool needsSweep_ = false;
};

}  // namespace convoy
