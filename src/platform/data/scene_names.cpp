// Walks a read tree's component values against their field tables' marks.
#include "platform/data/scene_names.h"

namespace convoy::data {

namespace {

// A control binding's hook: the scene its argument names (as the hook is handed it, so none
// is ""), and the scenes it always opens.
void bindingSceneNames(const Value& v, const SceneNameVisitor& visit) {
    const TypeInfo* type = TypeRegistry::instance().find(v.s);
    const MethodInfo* hook = type ? type->method(v.method) : nullptr;
    if (!hook) return;
    if (hook->argNamesScene) visit(argToString(v.arg), v.where + "/arg", {});
    for (const std::string& scene : hook->opensScenes) visit(scene, v.where + "/call", v.s + "." + v.method);
}

void valueSceneNames(const FieldInfo& field, const Value& v, const SceneNameVisitor& visit) {
    if (v.isList) {
        for (const Value& item : v.items) valueSceneNames(field, item, visit);
        return;
    }
    if (v.kind == FieldKind::Binding) bindingSceneNames(v, visit);
    else if (v.kind == FieldKind::String && field.namesScene) visit(v.s, v.where, {});
}

}  // namespace

void forEachSceneName(const Tree& tree, const SceneNameVisitor& visit) {
    for (const Node& node : tree.nodes)
        for (const ComponentData& c : node.components)
            for (const FieldValue& fv : c.fields) valueSceneNames(*fv.field, fv.value, visit);
}

void forEachNeededResource(const Tree& tree, const ResourceVisitor& visit) {
    for (const Node& node : tree.nodes)
        for (const ComponentData& c : node.components)
            for (const std::string& resource : c.type->resources) visit(resource, c.type->name, c.where);
}

}  // namespace convoy::data
