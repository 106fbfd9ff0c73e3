#pragma once
// Scene and template files read into a checked, world-free description, and that
// description built into scene objects. Reading (parseScene / parseTemplate) touches no
// world, so an asynchronous load does it on a worker thread; building happens on the main
// thread. Every problem is one line "<file>: <JSON pointer>: <reason>".
//
// File format (one JSON object per file):
//   scene     {"name": "Level 1" (optional; must equal the file name), "objects": [object...]}
//   template  an object; its "name" (optional) must equal the file name
//   object    {"id": "unique in the file", "name", "tag", "layer": "Ignore Raycast" | 0..31,
//              "active": bool, "transform": {"position": [x,y,z], "euler": [x,y,z] degrees
//              | "rotation": [x,y,z,w], "scale": [x,y,z]},
//              "components": [{"type": "PlayerActions", "fields": {"trailerDistance": 18}}],
//              "children": [object...]}
//   instance  {"id", "template": "Trailer", then optionally "name", "tag", "layer", "active",
//              "transform" (each replaces the template root's own), "components" and
//              "children" (added after the template's), and
//              "overrides": [{"path": "Body/Wheel" ("" or absent: the instance root),
//                             "name", "tag", "layer", "active", "transform",
//                             "component": "MeshRenderer", "fields": {...}}]}
//              An override's "path" walks child names from the instance root (the first
//              child of each name); its "fields" change the first component of that type
//              there. An instance is named as its template unless it says otherwise.
//   values    numbers, strings, booleans; Vec2/Vec3 [x,y(,z)]; colours [r,g,b(,a)];
//             rotations [x,y,z] degrees or [x,y,z,w]; enums by name; lists as arrays;
//             {"ref": "id"} an object of the same file; {"ref": "id", "component": "Type"}
//             (or without "component": the first fitting component there); {"template": "Name"};
//             {"call": "Type.Method", "arg": ...} a control hook; null clears a reference.
//             Integers must fit in 32 bits.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/reflect.h"
#include "platform/core/value.h"
#include "platform/math/math.h"

namespace convoy {
class World;
class GameObject;
}  // namespace convoy

namespace convoy::data {

struct Value {
    FieldKind kind = FieldKind::Int;  // the value's own kind (a list's items carry the element kind)
    bool isList = false;
    bool b = false;
    int32_t i = 0;
    float f[4] = {0, 0, 0, 0};
    std::string s;       // string; template name; component type of a component reference; binding type
    std::string method;  // binding
    Arg arg;             // binding
    int node = -1;       // object and component references: the target node, -1 for none
    std::string refId;   // a reference not yet resolved to a node
    std::string where;   // "<file>: <pointer>" for messages at build time
    std::vector<Value> items;
};

struct FieldValue {
    const FieldInfo* field = nullptr;
    Value value;
};

struct ComponentData {
    const TypeInfo* type = nullptr;
    std::vector<FieldValue> fields;
    std::string where;
};

struct Node {
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    std::string layerName;  // resolved against the world's layers at build time
    bool active = true;
    Vec3 position{};
    Quat rotation{};
    Vec3 scale{1, 1, 1};
    std::vector<ComponentData> components;
    int parent = -1;
    std::vector<int> children;
    std::string where;
};

// A scene or one template: nodes in scene order (a parent before its children).
struct Tree {
    std::vector<Node> nodes;
    std::vector<int> roots;
    // Templates named by {"template": ...} values (here or in the instances copied in), with
    // where they were named.
    std::vector<std::pair<std::string, std::string>> templateRefs;
    // Levels of objects, the templates placed in it included.
    int height = 0;
};

// Finds template files by name: the file label for messages and the text, or nothing.
struct TemplateText {
    std::string file;
    std::string text;
};
using TemplateFetch = std::function<std::optional<TemplateText>(std::string_view name)>;

// Template trees read so far, shared by everything one load reads.
class TemplateSet {
public:
    explicit TemplateSet(TemplateFetch fetch) : fetch_(std::move(fetch)) {}
    // Null (and the reasons in errors) when missing, broken or cyclic.
    std::shared_ptr<const Tree> get(std::string_view name, std::vector<std::string>& errors, const std::string& where);
    // Reads every template the tree names by {"template": ...}, transitively; their names
    // go to `names` (each once).
    bool collectReferenced(const Tree& tree, std::vector<std::string>& names, std::vector<std::string>& errors);
    const std::map<std::string, std::shared_ptr<const Tree>, std::less<>>& loaded() const { return loaded_; }

private:
    TemplateFetch fetch_;
    std::map<std::string, std::shared_ptr<const Tree>, std::less<>> loaded_;
    std::map<std::string, bool, std::less<>> failed_;
    std::vector<std::string> inProgress_;
};

// Reads a scene file's text. `sceneName` is the name it is loaded under (the file's name).
bool parseScene(std::string_view text, const std::string& file, std::string_view sceneName, TemplateSet& templates,
                Tree& out, std::vector<std::string>& errors);
// Reads a template file's text (a single object).
bool parseTemplate(std::string_view text, const std::string& file, std::string_view templateName,
                   TemplateSet& templates, Tree& out, std::vector<std::string>& errors);

// Builds a tree. Roots become children of `parent`, or scene roots when it is null
// (world.create). `templates` maps every name in the tree's template references (and
// those of the templates) to its world template root. False and one reason on failure;
// the caller removes what was made.
bool buildTree(World& world, const Tree& tree, GameObject* parent,
               const std::function<GameObject*(std::string_view)>& templateRoot, std::string& error,
               std::vector<GameObject*>* made = nullptr);
// Builds a template tree under an existing template root (the tree's single root's data goes on it).
bool buildTemplateInto(World& world, const Tree& tree, GameObject& root,
                       const std::function<GameObject*(std::string_view)>& templateRoot, std::string& error);

}  // namespace convoy::data
