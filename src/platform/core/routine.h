#pragma once
// Timed routines: coroutines that pause on waits measured in scaled game time.
//   Routine Blink() { light->setEnabled(false); co_await wait(0.5f); light->setEnabled(true); }
//   startRoutine(Blink());
#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace convoy {

class World;

class Routine {
public:
    struct promise_type {
        World* world = nullptr;
        uint64_t id = 0;
        uint32_t ownerSlot = 0, ownerGeneration = 0;  // the component that started it
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    Handle release() noexcept { return std::exchange(handle_, {}); }

private:
    void reset() noexcept {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// co_await wait(s): resume on the first frame at least s scaled seconds later
// (never in the frame that scheduled it).
struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

inline WaitSeconds wait(float seconds) { return WaitSeconds{seconds}; }
// co_await nextFrame(): resume on the next frame.
inline WaitSeconds nextFrame() { return WaitSeconds{0.0f}; }

}  // namespace convoy
