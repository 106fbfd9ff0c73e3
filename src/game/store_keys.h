#pragma once
// Every key of the saved progress, in one place.
#include <string>
#include <string_view>

namespace game::keys {

inline constexpr std::string_view AvailableMoney = "AvailableMoney";
inline constexpr std::string_view CurrentLevel = "CurrentLevel";
inline constexpr std::string_view MarketLevel = "MarketLevel";
inline constexpr std::string_view Tutorial = "Tutorial";
inline constexpr std::string_view FillCount = "FillCount";

// "Car" + i: car i has been bought.
std::string carBought(int index);
// "Car" + i + "Selected": car i is the chosen one.
std::string carSelected(int index);
// "CarLocks" + i: car i is unlocked.
std::string carLocks(int index);
// "levelOneCounter" .. "levelTenCounter" for 1..10; empty for any other number.
std::string_view levelCounter(int level);
// 1..10 for "Level 1" .. "Level 10", 0 for any other scene name.
int levelNumberOfScene(std::string_view sceneName);

}  // namespace game::keys
