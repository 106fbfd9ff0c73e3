#include "program/register_program.h"

#include <filesystem>

#include "driving/register_driving.h"
#include "game/register_game.h"
#include "garage/register_garage.h"
#include "level/register_level.h"
#include "platform/anim/anim.h"
#include "platform/app/hooks.h"
#include "platform/audio/audio.h"
#include "platform/data/scene_files.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "level/register_screens.h"
#include "train/register_train.h"

namespace game {

// One call per library that has component types or hooks to offer, in library order.
// platform/core, platform/store and platform/app have none of their own.
void registerGame() {
    convoy::registerPhysicsTypes();
    convoy::registerRenderTypes();
    convoy::registerUiTypes();
    convoy::registerAudioTypes();
    convoy::registerAnimTypes();
    convoy::app::clearSceneSourceProviders();
    convoy::app::addSceneSourceProvider(
        [](const std::filesystem::path& assets) { return convoy::makeSceneFileSource(assets); });
    game::registerGameTypes();
    game::registerTrainTypes();
    game::registerLevelTypes();
    game::registerScreensTypes();
    game::registerDrivingTypes();
    game::registerGarageTypes();
}

}  // namespace game
