#pragma once
// The whole state at exit as JSON:
//   {"scene","time","frame","store":{key:value},"objects":[{"path","name","tag","active",
//    "activeInHierarchy","position","euler","components":{Type:{field:value}}}]}
// Objects in scene order (each root, then its children depth-first), then the objects
// kept across loads. Positions and angles are world values. Fields come from the
// component field tables (see platform/data/field_json.h). A second component of the same
// type on one object is keyed "Type#2", a third "Type#3".
#include <filesystem>
#include <string>

namespace convoy {
class World;
class Store;
}  // namespace convoy

namespace convoy::app {

std::string dumpJson(const World& world, const Store& store);
bool writeDump(const std::filesystem::path& file, const World& world, const Store& store, std::string& error);

}  // namespace convoy::app
