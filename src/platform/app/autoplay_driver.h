#pragma once
// --autoplay: a bot drives the player's car. The engine knows no game, so the bot is the
// game's: the program sets a factory at start, and the runner makes one driver per run and
// lets it steer each frame, before the ticks.
#include <functional>
#include <memory>

namespace convoy {
class World;
}

namespace convoy::app {

class AutoplayDriver {
public:
    virtual ~AutoplayDriver() = default;
    // Sets Input's scripted stick for this frame.
    virtual void steer(World& world, double runSeconds) = 0;
};

using AutoplayDriverFactory = std::function<std::unique_ptr<AutoplayDriver>()>;
void setAutoplayDriverFactory(AutoplayDriverFactory factory);  // an empty function removes it
// A new driver, or null when the program set no factory.
std::unique_ptr<AutoplayDriver> makeAutoplayDriver();

}  // namespace convoy::app
