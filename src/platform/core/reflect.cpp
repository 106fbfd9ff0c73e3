// Field tables: the registry of component types by name, and what every kind of field needs
// done the same way everywhere (its name in messages, copying a value). Needs only the core's
// value types; the tables themselves are built by each type's describe() (reflect.h).
#include "platform/core/reflect.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace convoy {

std::string_view fieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::Bool: return "boolean";
        case FieldKind::Int: return "integer";
        case FieldKind::Float: return "number";
        case FieldKind::String: return "string";
        case FieldKind::Vec2: return "2-vector";
        case FieldKind::Vec3: return "3-vector";
        case FieldKind::Quat: return "rotation";
        case FieldKind::Color: return "colour";
        case FieldKind::Object: return "object reference";
        case FieldKind::Component: return "component reference";
        case FieldKind::Template: return "template reference";
        case FieldKind::Binding: return "control binding";
        case FieldKind::Enum: return "enum name";
        case FieldKind::List: return "list";
    }
    // Reached only when kind holds a value outside the enum.
    return "?";
}

void copyFieldValue(const FieldInfo& f, void* dst, const void* src) {
    switch (f.kind) {
        case FieldKind::Bool: *static_cast<bool*>(dst) = *static_cast<const bool*>(src); break;
        case FieldKind::Int:
        case FieldKind::Enum: *static_cast<int32_t*>(dst) = *static_cast<const int32_t*>(src); break;
        case FieldKind::Float: *static_cast<float*>(dst) = *static_cast<const float*>(src); break;
        case FieldKind::String: *static_cast<std::string*>(dst) = *static_cast<const std::string*>(src); break;
        case FieldKind::Vec2: *static_cast<Vec2*>(dst) = *static_cast<const Vec2*>(src); break;
        case FieldKind::Vec3: *static_cast<Vec3*>(dst) = *static_cast<const Vec3*>(src); break;
        case FieldKind::Quat: *static_cast<Quat*>(dst) = *static_cast<const Quat*>(src); break;
        case FieldKind::Color: *static_cast<Color*>(dst) = *static_cast<const Color*>(src); break;
        case FieldKind::Object: *static_cast<Ref<GameObject>*>(dst) = *static_cast<const Ref<GameObject>*>(src); break;
        case FieldKind::Component: *static_cast<Ref<Component>*>(dst) = *static_cast<const Ref<Component>*>(src); break;
        case FieldKind::Template: *static_cast<TemplateRef*>(dst) = *static_cast<const TemplateRef*>(src); break;
        case FieldKind::Binding: *static_cast<Binding*>(dst) = *static_cast<const Binding*>(src); break;
        case FieldKind::List: f.listAssignCopy(dst, src); break;
    }
}

// Scans in declaration order, so the first of two equal names wins. The result points into the
// vector and stays valid only while no field is added.
const FieldInfo* TypeInfo::field(std::string_view n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const MethodInfo* TypeInfo::method(std::string_view n) const {
    for (const auto& m : methods)
        if (m.name == n) return &m;
    return nullptr;
}

namespace {

std::string_view hookArgWants(HookArg kind) {
    switch (kind) {
        case HookArg::None: return "takes no argument";
        case HookArg::Bool: return "takes true or false";
        case HookArg::Int: return "takes a whole number in the 32-bit range";
        case HookArg::Float: return "takes a number";
        case HookArg::String: return "takes a string";
    }
    return "?";
}

}  // namespace

std::string hookArgMismatch(const MethodInfo& m, const Arg& arg, std::string_view given) {
    bool fits = false;
    switch (m.arg) {
        case HookArg::None: fits = std::holds_alternative<std::monostate>(arg); break;
        case HookArg::Bool: fits = std::holds_alternative<bool>(arg); break;
        case HookArg::Int: fits = std::holds_alternative<int32_t>(arg); break;
        case HookArg::Float: {
            const float* f = std::get_if<float>(&arg);
            fits = std::holds_alternative<int32_t>(arg) || (f && std::isfinite(*f));
            break;
        }
        case HookArg::String: fits = std::holds_alternative<std::string>(arg); break;
    }
    if (fits) return {};
    if (m.arg == HookArg::None) return std::string(hookArgWants(m.arg));
    return std::string(hookArgWants(m.arg)) + ", got " + (given.empty() ? std::string("none") : std::string(given));
}

TypeRegistry& TypeRegistry::instance() {
    static TypeRegistry registry;
    return registry;
}

// Keeps only the address, so info must outlive the registry, as the static tables from typeInfoOf
// do until shutdown. A second type with the same name replaces the first.
void TypeRegistry::add(const TypeInfo& info) { byName_[info.name] = &info; }

const TypeInfo* TypeRegistry::find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::all() const {
    std::vector<const TypeInfo*> out;
    for (auto& [n, t] : byName_) out.push_back(t);
    // The map's iteration order is unspecified; sorting gives callers the same order each time.
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->name < b->name; });
    return out;
}

namespace detail {
// Supplies the default type name, which describe() may override through TypeBuilder::name. For
// example, N6convoy9TransformE demangles to convoy::Transform and is returned as Transform.
std::string demangle(const char* name) {
    int status = 0;
    // With a null buffer the call allocates its result with malloc, hence the free below once the
    // text is copied. On failure d is null, the raw name is used and the free does nothing.
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = (status == 0 && d) ? d : name;
    std::free(d);
    // Registered names carry no namespace.
    if (auto pos = out.rfind("::"); pos != std::string::npos) out = out.substr(pos + 2);
    return out;
}
}  // namespace detail

}  // namespace convoy
