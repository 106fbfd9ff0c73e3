#pragma once
// A short vibration of the player's device when something hits them (the game calls pulse
// where the player's train is cut or the player rams). Where there is no vibrator (natively,
// or a browser without the Vibration API) it does nothing, and so it does while the player's
// vibration setting is off.
#include <cstdint>

namespace convoy::haptics {

// Asks for one vibration of `milliseconds` (at most kMaxPulseMs), unless the setting in the
// current store is off or no device is set.
void pulse(int32_t milliseconds);

inline constexpr int32_t kMaxPulseMs = 200;
inline constexpr int32_t kShortPulseMs = 40;  // felt in the hand, over before the next ram

// What makes the vibration: the browser build sets navigator.vibrate; null for none.
using Device = void (*)(int32_t milliseconds);
void setDevice(Device device) noexcept;

}  // namespace convoy::haptics
