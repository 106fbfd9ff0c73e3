#pragma once
// What a read scene or template names that has to be found beside it in the assets folder,
// as the field tables mark it: scene names in fields and hook arguments, the scenes hooks
// open whatever they are given, and the built-in resources its component types spawn.
#include <functional>
#include <string>
#include <string_view>

#include "platform/data/scene_data.h"

namespace convoy::data {

// Every scene the tree names, with where it is named ("<file>: <JSON pointer>") and, for a
// hook that opens a fixed scene, the hook ("Type.Method"; empty otherwise).
using SceneNameVisitor = std::function<void(std::string_view scene, const std::string& where, std::string_view hook)>;
void forEachSceneName(const Tree& tree, const SceneNameVisitor& visit);

// Every built-in resource a component of the tree needs, with its type and where it stands.
using ResourceVisitor = std::function<void(std::string_view resource, std::string_view type, const std::string& where)>;
void forEachNeededResource(const Tree& tree, const ResourceVisitor& visit);

}  // namespace convoy::data
