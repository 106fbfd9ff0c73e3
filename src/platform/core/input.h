#pragma once
// What the player is doing this frame: keys, the pointer (mouse or first touch) and a
// scripted joystick. The app writes it before each frame's ticks; the game reads it.
#include <optional>

#include "platform/math/math.h"

namespace convoy {

enum class Key { A, D, Escape, Count };

// The edges of the screen the UI keeps clear of (a phone's notch, rounded corners, home bar),
// in screen pixels.
struct ScreenInsets {
    float left = 0, right = 0, top = 0, bottom = 0;
    friend bool operator==(const ScreenInsets&, const ScreenInsets&) = default;
};

struct PointerState {
    bool down = false;
    bool pressed = false;   // went down this frame
    bool released = false;  // went up this frame
    Vec2 position{};        // window pixels, origin bottom-left, y up
};

class Input {
public:
    static Input& instance();

    bool key(Key k) const noexcept { return keys_[index(k)]; }
    bool keyPressed(Key k) const noexcept { return pressed_[index(k)]; }
    bool keyReleased(Key k) const noexcept { return released_[index(k)]; }
    const PointerState& pointer() const noexcept { return pointer_; }
    // Axes an input script or a bot holds on the on-screen joystick, in -1..1; none when not scripted.
    const std::optional<Vec2>& scriptedStick() const noexcept { return stick_; }
    Vec2 screenSize() const noexcept { return screen_; }
    const ScreenInsets& safeInsets() const noexcept { return insets_; }

    // Written by the app.
    void beginFrame() noexcept;  // clears this frame's edges
    void setKey(Key k, bool down) noexcept;
    void setPointer(bool down, Vec2 position) noexcept;
    void setScriptedStick(std::optional<Vec2> axes) noexcept { stick_ = axes; }
    void setScreenSize(Vec2 size) noexcept { screen_ = size; }
    void setSafeInsets(ScreenInsets insets) noexcept { insets_ = insets; }
    void reset() noexcept { *this = Input(); }

private:
    static constexpr int index(Key k) noexcept { return static_cast<int>(k); }
    bool keys_[static_cast<int>(Key::Count)] = {};
    bool pressed_[static_cast<int>(Key::Count)] = {};
    bool released_[static_cast<int>(Key::Count)] = {};
    PointerState pointer_;
    std::optional<Vec2> stick_;
    Vec2 screen_{540, 960};
    ScreenInsets insets_;
};

}  // namespace convoy
