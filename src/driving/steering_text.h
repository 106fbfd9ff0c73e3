#pragma once
// A text that tells the player how to steer in the words of the scheme in use: touch (or
// the mouse) on the on-screen joystick, or the A and D keys. The scheme is the player's car's
// for the level; the text is written once, when the object first becomes active.
#include <string>

#include "platform/core/world.h"

namespace game {

class SteeringText : public convoy::Component {
public:
    std::string touchText;  // for the on-screen joystick, by touch or mouse
    std::string keysText;   // for the A and D keys

    static void describe(convoy::TypeBuilder<SteeringText>& t);
    void onStart() override;

    // The player's car steers with the keys in this level (else with the joystick).
    static bool PlayerSteersWithKeys();
};

}  // namespace game
