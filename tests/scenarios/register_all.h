#pragma once
// Every component type of the engine and the game, and scenes read from files: what the
// program registers before it runs a scene, for tests that load the shipped scenes in-process.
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
#include "screens/register_screens.h"
#include "train/register_train.h"

namespace scenariotest {

inline void registerEverything() {
    using namespace convoy;
    registerPhysicsTypes();
    registerRenderTypes();
    registerUiTypes();
    registerAudioTypes();
    registerAnimTypes();
    app::clearSceneSourceProviders();
    app::addSceneSourceProvider([](const std::filesystem::path& assets) { return makeSceneFileSource(assets); });
    game::registerGameTypes();
    game::registerTrainTypes();
    game::registerLevelTypes();
    game::registerScreensTypes();
    game::registerDrivingTypes();
    game::registerGarageTypes();
}

}  // namespace scenariotest
