#pragma once
// The player's settings: store keys like any other, so they outlive runs and an erase of the
// progress returns them to their defaults. The engine reads them (sound, drawing quality,
// vibration in the browser); the game's settings panel writes them.
#include <cstdint>
#include <string_view>

namespace convoy {
class Store;
}

namespace convoy::settings {

inline constexpr std::string_view SoundKey = "SettingsSound";          // 1 on (default), 0 off
inline constexpr std::string_view VibrationKey = "SettingsVibration";  // 1 on (default), 0 off
inline constexpr std::string_view QualityKey = "SettingsQuality";      // a Quality, default Full

enum class Quality : int32_t {
    BatterySaver = 0,  // device pixel ratio 1, no shadows
    Full = 1,
};

bool soundOn(const Store& store);
bool vibrationOn(const Store& store);
Quality quality(const Store& store);  // an unknown stored number reads as Full

void setSoundOn(Store& store, bool on);
void setVibrationOn(Store& store, bool on);
void setQuality(Store& store, Quality quality);

}  // namespace convoy::settings
