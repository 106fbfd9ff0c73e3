#pragma once
// The render folder's entry points for the app.
#include "platform/render/components.h"
#include "platform/render/effects.h"
#include "platform/render/render_system.h"

namespace convoy {

// Adds the render components to the type registry (for scene data) and registers the
// SDL window frontend with the app.
void registerRenderTypes();

}  // namespace convoy
