#pragma once
// The component types, hooks and scene files the program registers before its first scene,
// for tests that run the program's own scenes in their process. Registering twice is harmless.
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

namespace convoy::test {

inline void registerLikeTheProgram() {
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

}  // namespace convoy::test
