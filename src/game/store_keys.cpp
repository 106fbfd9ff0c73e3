#include "game/store_keys.h"

#include <array>

namespace game::keys {

std::string carBought(int index) { return "Car" + std::to_string(index); }
std::string carSelected(int index) { return "Car" + std::to_string(index) + "Selected"; }
std::string carLocks(int index) { return "CarLocks" + std::to_string(index); }

std::string_view levelCounter(int level) {
    static constexpr std::array<std::string_view, 10> names = {
        "levelOneCounter", "levelTwoCounter",   "levelThreeCounter", "levelFourCounter", "levelFiveCounter",
        "levelSixCounter", "levelSevenCounter", "levelEightCounter", "levelNineCounter", "levelTenCounter"};
    if (level < 1 || level > 10) return {};
    return names[static_cast<size_t>(level - 1)];
}

int levelNumberOfScene(std::string_view sceneName) {
    // Tested in order 1..10, the first exact match wins.
    for (int n = 1; n <= 10; ++n) {
        if (sceneName == "Level " + std::to_string(n)) return n;
    }
    return 0;
}

}  // namespace game::keys
