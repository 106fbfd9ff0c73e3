#pragma once
// Scenes and templates from the assets folder:
//   <assets>/scenes/<Scene Name>.json      one file per scene, named exactly as the scene
//   <assets>/templates/<Name>.json         templates (cars, trailer, person, points, ...)
//   <assets>/resources/<Name>.json         built-in resources (the loading screen "Loading")
// The file format is described in platform/data/scene_data.h.
//
// Templates become world templates by name. A scene load reads the templates the scene
// places or names ({"template": "Trailer"}) together with the scene, on the same worker
// thread, and builds them as templates of that scene: they are made afresh with every load
// and go with the scene. A template placed in a scene ("template": "Trailer" with
// "overrides") is a copy of the template's data with the overrides applied, built as part of
// the scene. Built-in resources asked for while playing (resourceTemplate, spawnResource)
// are read on first use and stay for the whole run.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace convoy {

class World;
class GameObject;
class SceneSource;

// A scene source over an assets folder: has(name) when <assets>/scenes/<name>.json exists.
std::shared_ptr<SceneSource> makeSceneFileSource(const std::filesystem::path& assets);

// Adds the scene files of `assets` to the world's scene sources and remembers the folder
// for resourceTemplate / spawnResource.
void useSceneFiles(World& world, const std::filesystem::path& assets);

// The world template of that name from the built-in resources (then the templates folder),
// read on first use and kept for the run; null (with one error line in the debug output)
// when it cannot be read. Uses the assets folder of the world's scene files.
GameObject* resourceTemplate(World& world, std::string_view name);
// A copy of it, named "<name>(Clone)", created at once (like World::spawn).
GameObject* spawnResource(World& world, std::string_view name);

// The file that holds template `name`: resources first, then templates; empty when none.
std::filesystem::path templateFile(const std::filesystem::path& assets, std::string_view name);
// Every scene name (file names without ".json"), sorted.
std::vector<std::string> sceneNames(const std::filesystem::path& assets);
// Every template name of both folders, sorted, each once.
std::vector<std::string> templateNames(const std::filesystem::path& assets);

}  // namespace convoy
