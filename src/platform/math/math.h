#pragma once
// The engine's math layer: scalars, vectors, rotations, colours and matrices.

#include "platform/math/color.h"
#include "platform/math/mat4.h"
#include "platform/math/quat.h"
#include "platform/math/scalar.h"
#include "platform/math/vec2.h"
#include "platform/math/vec3.h"
