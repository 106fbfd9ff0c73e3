#pragma once
// Field tables: each component type declares its data fields once, in declaration
// order; loading, dumping, cloning and checking all read this one table.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/list.h"
#include "platform/core/value.h"
#include "platform/math/math.h"

namespace convoy {

class Component;

enum class FieldKind : uint8_t {
    Bool,
    Int,
    Float,
    String,
    Vec2,
    Vec3,
    Quat,
    Color,
    Object,     // Ref<GameObject>
    Component,  // Ref<T> for a component type
    Template,   // TemplateRef
    Binding,    // a control binding
    Enum,       // an enum stored as its int value, with names
    List,       // List<element kind>
};

std::string_view fieldKindName(FieldKind kind);

struct TypeInfo;
struct FieldInfo;

// One field's value from src (the field's address in one component) to dst (the same field of
// another of the same type): lists element by element, references as they stand (a clone
// points them at its own parts afterwards).
void copyFieldValue(const FieldInfo& f, void* dst, const void* src);

struct FieldInfo {
    std::string name;
    FieldKind kind = FieldKind::Int;
    FieldKind elementKind = FieldKind::Int;         // for lists
    const TypeInfo& (*referencedType)() = nullptr;  // component references (or lists of them)
    std::vector<std::string> enumNames;             // for enums (or lists of them)
    bool (*accepts)(const Component*) = nullptr;    // component references: type check
    std::function<void*(Component&)> address;
    // Lists only, type-erased over the element type.
    std::size_t (*listSize)(const void* list) = nullptr;
    void (*listResize)(void* list, std::size_t n) = nullptr;
    void* (*listElement)(void* list, std::size_t i) = nullptr;
    void (*listAssignCopy)(void* dst, const void* src) = nullptr;  // independent copy of src's elements
    // String fields naming a file of the assets folder (a model): the reason the value does not
    // name a usable one, or empty. --check-scenes asks it; loads do not.
    std::function<std::string(const std::filesystem::path& assets, const std::string& value)> fileCheck;
    bool namesScene = false;  // a string (or list of strings) that is a scene's name

    FieldKind valueKind() const noexcept { return kind == FieldKind::List ? elementKind : kind; }
};

using MethodFn = std::function<void(Component&, const Arg&)>;

// What a hook takes: nothing, or one value of one of the argument kinds.
enum class HookArg { None, Bool, Int, Float, String };

struct MethodInfo {
    std::string name;
    MethodFn call;
    HookArg arg = HookArg::None;
    bool takesArg() const noexcept { return arg != HookArg::None; }
    bool argNamesScene = false;            // its argument is a scene's name
    std::vector<std::string> opensScenes;  // the scenes it loads whatever it is given
};

// Empty when `arg` is of the kind hook `m` takes, else why not, e.g. "takes a whole number in
// the 32-bit range, got 1.5" (`given`: the value as its source wrote it, "" for none). A float
// hook takes an integer too; data and scripts read a whole number as one (numberArg). Controls
// and scripted input go through this: nothing converts one kind into another.
std::string hookArgMismatch(const MethodInfo& m, const Arg& arg, std::string_view given);

// The hooks a type overrides: the world ticks, and the physics world tells of contacts, only
// the components that listen.
enum HookBits : uint32_t {
    kHookPhysicsTick = 1u << 0,
    kHookFrame = 1u << 1,
    kHookLateFrame = 1u << 2,
    kHookTriggerBegin = 1u << 3,
    kHookTriggerEnd = 1u << 4,
    kHookContactBegin = 1u << 5,
    kHookContactStay = 1u << 6,
    kHookContactEnd = 1u << 7,
};

struct TypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;  // null for abstract types
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    uint32_t hooks = 0;
    std::vector<std::string> resources;  // built-in resources it spawns while playing
    // Numbers the type for componentCast's tables; 0 for a table made by hand (never cached).
    uint32_t castIndex = 0;

    const FieldInfo* field(std::string_view n) const;
    const MethodInfo* method(std::string_view n) const;
};

// --- field kind deduction ------------------------------------------------------------

namespace detail {

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};
template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<List<T>> : std::true_type {
    using Element = T;
};

template <class M>
constexpr FieldKind scalarKind() {
    if constexpr (std::is_same_v<M, bool>) return FieldKind::Bool;
    else if constexpr (std::is_same_v<M, int32_t>) return FieldKind::Int;
    else if constexpr (std::is_same_v<M, float>) return FieldKind::Float;
    else if constexpr (std::is_same_v<M, std::string>) return FieldKind::String;
    else if constexpr (std::is_same_v<M, Vec2>) return FieldKind::Vec2;
    else if constexpr (std::is_same_v<M, Vec3>) return FieldKind::Vec3;
    else if constexpr (std::is_same_v<M, Quat>) return FieldKind::Quat;
    else if constexpr (std::is_same_v<M, Color>) return FieldKind::Color;
    else if constexpr (std::is_same_v<M, Ref<GameObject>>) return FieldKind::Object;
    else if constexpr (IsRef<M>::value) return FieldKind::Component;
    else if constexpr (std::is_same_v<M, TemplateRef>) return FieldKind::Template;
    else if constexpr (std::is_same_v<M, Binding>) return FieldKind::Binding;
    else if constexpr (std::is_enum_v<M>) {
        static_assert(sizeof(M) == sizeof(int32_t), "enum fields are stored as 32-bit ints");
        return FieldKind::Enum;
    } else {
        static_assert(sizeof(M) == 0, "unsupported field type");
        return FieldKind::Int;
    }
}

template <class E>
std::size_t listSizeOf(const void* l) {
    return static_cast<const List<E>*>(l)->size();
}
template <class E>
void listResizeOf(void* l, std::size_t n) {
    static_cast<List<E>*>(l)->resize(n);
}
template <class E>
void* listElementOf(void* l, std::size_t i) {
    return &(*static_cast<List<E>*>(l))[i];
}
template <class E>
void listAssignCopyOf(void* dst, const void* src) {
    *static_cast<List<E>*>(dst) = static_cast<const List<E>*>(src)->clone();
}

std::string demangle(const char* name);

}  // namespace detail

template <class T>
const TypeInfo& typeInfoOf();

// Used inside a component's static describe(TypeBuilder<Self>&).
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    TypeBuilder& name(std::string n) {
        info_.name = std::move(n);
        return *this;
    }

    template <class M, class C>
    requires std::is_base_of_v<C, T> TypeBuilder& field(std::string name, M C::*member,
                                                        std::vector<std::string> enumNames = {}) {
        FieldInfo f;
        f.name = std::move(name);
        f.address = [member](Component& c) -> void* { return &(static_cast<T&>(c).*member); };
        if constexpr (detail::IsList<M>::value) {
            using E = typename detail::IsList<M>::Element;
            f.kind = FieldKind::List;
            f.elementKind = detail::scalarKind<E>();
            f.listSize = &detail::listSizeOf<E>;
            f.listResize = &detail::listResizeOf<E>;
            f.listElement = &detail::listElementOf<E>;
            f.listAssignCopy = &detail::listAssignCopyOf<E>;
            fillRefInfo<E>(f);
        } else {
            f.kind = detail::scalarKind<M>();
            fillRefInfo<M>(f);
        }
        f.enumNames = std::move(enumNames);
        info_.fields.push_back(std::move(f));
        last_ = Last::Field;
        return *this;
    }

    // The field just added names a file of the assets folder, which `check` looks at.
    TypeBuilder& checkFile(std::function<std::string(const std::filesystem::path&, const std::string&)> check) {
        if (last_ == Last::Field) info_.fields.back().fileCheck = std::move(check);
        return *this;
    }

    // A hook for controls and delayed calls by name: void(), or void(one of the Arg types).
    template <class C, class... A>
    requires std::is_base_of_v<C, T> TypeBuilder& method(std::string name, void (C::*fn)(A...)) {
        static_assert(sizeof...(A) <= 1, "hooks take at most one argument");
        MethodInfo m;
        m.name = std::move(name);
        if constexpr (sizeof...(A) == 1) m.arg = hookArgOf<std::remove_cvref_t<A>...>();
        m.call = [fn](Component& c, const Arg& arg) { invokeWith<A...>(static_cast<T&>(c), fn, arg); };
        info_.methods.push_back(std::move(m));
        last_ = Last::Method;
        return *this;
    }

    // What the data may name that must be there beside it, for the scene check. The field
    // declared just before holds a scene's name, or the hook declared just before takes one.
    TypeBuilder& namesScene() {
        if (last_ == Last::Field) info_.fields.back().namesScene = true;
        if (last_ == Last::Method) info_.methods.back().argNamesScene = true;
        return *this;
    }
    // The hook declared just before loads this scene.
    TypeBuilder& opensScene(std::string scene) {
        if (last_ == Last::Method) info_.methods.back().opensScenes.push_back(std::move(scene));
        return *this;
    }
    // The type spawns this built-in resource while playing.
    TypeBuilder& needsResource(std::string name) {
        info_.resources.push_back(std::move(name));
        return *this;
    }

private:
    template <class P>
    static constexpr HookArg hookArgOf() {
        if constexpr (std::is_same_v<P, bool>) return HookArg::Bool;
        else if constexpr (std::is_same_v<P, int32_t> || std::is_same_v<P, int>) return HookArg::Int;
        else if constexpr (std::is_same_v<P, float>) return HookArg::Float;
        else if constexpr (std::is_same_v<P, std::string>) return HookArg::String;
        else static_assert(sizeof(P) == 0, "unsupported hook argument type");
    }

    template <class M>
    static void fillRefInfo(FieldInfo& f) {
        if constexpr (detail::IsRef<M>::value && !std::is_same_v<M, Ref<GameObject>>) {
            using Target = typename detail::IsRef<M>::Target;
            f.accepts = [](const Component* c) { return dynamic_cast<const Target*>(c) != nullptr; };
            f.referencedType = &typeInfoOf<Target>;
        }
    }

    template <class... A, class Fn>
    static void invokeWith(T& self, Fn fn, const Arg& arg) {
        if constexpr (sizeof...(A) == 0) {
            (self.*fn)();
        } else {
            using P = std::remove_cvref_t<std::tuple_element_t<0, std::tuple<A...>>>;
            (self.*fn)(argAs<P>(arg));
        }
    }

    // The argument is checked against the hook's kind before a call (hookArgMismatch); a
    // delayed call by name passes none, which reads as the kind's empty value.
    template <class P>
    static P argAs(const Arg& arg) {
        if (auto* v = std::get_if<P>(&arg)) return *v;
        if constexpr (std::is_same_v<P, float>)
            if (auto* i = std::get_if<int32_t>(&arg)) return static_cast<float>(*i);
        return P{};
    }

    TypeInfo& info_;
    enum class Last { None, Field, Method } last_ = Last::None;
};

// The one table of component types, by name (for data files and bindings).
class TypeRegistry {
public:
    static TypeRegistry& instance();
    template <class T>
    void add() {
        add(typeInfoOf<T>());
    }
    void add(const TypeInfo& info);
    const TypeInfo* find(std::string_view name) const;
    std::vector<const TypeInfo*> all() const;  // sorted by name

private:
    std::unordered_map<std::string, const TypeInfo*> byName_;
};

}  // namespace convoy
