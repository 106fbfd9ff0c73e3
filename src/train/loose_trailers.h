#pragma once
// Loose trailers, cut off a train, are collected by the first car that touches them.
#include "platform/core/world.h"

namespace game {

class Train;

// The car touched a loose trailer ("DefaultTrailer"): it joins the car's train with the
// passengers still riding in it, or is destroyed when the car then carries nobody.
bool collectLooseTrailer(Train& car, convoy::GameObject& trailer);

}  // namespace game
