#pragma once
// A car that drives into another car's trailer cuts that train.
#include "platform/core/world.h"

namespace game {

class Train;

// The attacker drove into trailer `hit` of the victim's train: unless the victim stands in
// a point or is shielded, the victim's train is cut at that trailer, the attacker takes its
// passengers (and the trailer itself when its count says so), the trailers behind it are
// let loose, and with `emojis` each side gets an emoji. Returns whether the train was cut.
// A trailer that bears the victim's tag but is no longer in its train is left alone.
bool ramTrain(Train& attacker, Train& victim, convoy::GameObject& hit, bool emojis);

// Tells the player's train, when `car` is the player's, that a ram or cut touched at `at`.
void notePlayerHit(convoy::GameObject& car, convoy::Vec3 at);

// Plays the particle effect and the sound of a crash-effect object unless already playing.
void playCrash(convoy::GameObject* fx);

}  // namespace game
