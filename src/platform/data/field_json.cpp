// Field values as JSON text, for the dump and other views of live state. Needs the field
// table of each component type (reflect) and the JSON writer; each value is read straight
// from the component's memory at the field's offset and appended by its kind, references
// shown by the target's path. Nothing is kept: the text goes into the caller's string.
#include "platform/data/field_json.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/core/json_writer.h"
#include "platform/core/object.h"
#include "platform/core/value.h"

namespace convoy {

namespace {

// Every Ref<T> is the same two slot numbers; read a component reference of any target type
// as a Ref<Component> without caring what T was.
static_assert(sizeof(Ref<Component>) == 2 * sizeof(uint32_t));
static_assert(std::is_trivially_copyable_v<Ref<Component>>);

Ref<Component> anyComponentRef(const void* p) {
    Ref<Component> r;
    std::memcpy(static_cast<void*>(&r), p, sizeof r);
    return r;
}

void appendFloats(std::string& out, std::initializer_list<float> values) {
    out.push_back('[');
    bool first = true;
    for (float v : values) {
        if (!first) out.push_back(',');
        first = false;
        json::appendNumber(out, v);
    }
    out.push_back(']');
}

void appendArg(std::string& out, const Arg& arg) {
    struct Visitor {
        std::string& out;
        void operator()(std::monostate) const { out += "null"; }
        void operator()(bool b) const { out += b ? "true" : "false"; }
        void operator()(int32_t i) const { json::appendNumber(out, int64_t(i)); }
        void operator()(float f) const { json::appendNumber(out, f); }
        void operator()(const std::string& s) const { json::appendString(out, s); }
    };
    std::visit(Visitor{out}, arg);
}

void appendObjectRef(std::string& out, const void* p) {
    const GameObject* o = static_cast<const Ref<GameObject>*>(p)->get();
    if (o) json::appendString(out, objectPath(*o));
    else out += "null";
}

void appendComponentRef(std::string& out, const void* p) {
    const Component* c = anyComponentRef(p).get();
    if (!c) {
        out += "null";
        return;
    }
    out += "{\"path\":";
    json::appendString(out, objectPath(c->gameObject()));
    out += ",\"component\":";
    json::appendString(out, c->typeInfo().name);
    out.push_back('}');
}

void appendTemplateRef(std::string& out, const void* p) {
    const TemplateRef& t = *static_cast<const TemplateRef*>(p);
    if (!t.name.empty()) json::appendString(out, t.name);
    else if (const GameObject* root = t.root.get()) json::appendString(out, root->name());
    else out += "null";
}

void appendBinding(std::string& out, const void* p) {
    const Binding& b = *static_cast<const Binding*>(p);
    if (b.empty()) {
        out += "null";
        return;
    }
    out += "{\"call\":";
    json::appendString(out, b.type + "." + b.method);
    if (!std::holds_alternative<std::monostate>(b.arg)) {
        out += ",\"arg\":";
        appendArg(out, b.arg);
    }
    out.push_back('}');
}

void appendEnum(std::string& out, const FieldInfo& f, const void* p) {
    const int32_t v = *static_cast<const int32_t*>(p);
    if (v >= 0 && static_cast<size_t>(v) < f.enumNames.size()) json::appendString(out, f.enumNames[size_t(v)]);
    else json::appendNumber(out, int64_t(v));
}

// One field value of the given kind at p; the references and enums each have their own step.
void appendValue(std::string& out, FieldKind kind, const FieldInfo& f, const void* p) {
    switch (kind) {
        case FieldKind::Bool: out += *static_cast<const bool*>(p) ? "true" : "false"; break;
        case FieldKind::Int: json::appendNumber(out, int64_t(*static_cast<const int32_t*>(p))); break;
        case FieldKind::Float: json::appendNumber(out, *static_cast<const float*>(p)); break;
        case FieldKind::String: json::appendString(out, *static_cast<const std::string*>(p)); break;
        case FieldKind::Vec2: {
            const Vec2& v = *static_cast<const Vec2*>(p);
            appendFloats(out, {v.x, v.y});
            break;
        }
        case FieldKind::Vec3: json::appendVec3(out, *static_cast<const Vec3*>(p)); break;
        case FieldKind::Quat: json::appendVec3(out, static_cast<const Quat*>(p)->euler()); break;
        case FieldKind::Color: {
            const Color& c = *static_cast<const Color*>(p);
            appendFloats(out, {c.r, c.g, c.b, c.a});
            break;
        }
        case FieldKind::Object: appendObjectRef(out, p); break;
        case FieldKind::Component: appendComponentRef(out, p); break;
        case FieldKind::Template: appendTemplateRef(out, p); break;
        case FieldKind::Binding: appendBinding(out, p); break;
        case FieldKind::Enum: appendEnum(out, f, p); break;
        case FieldKind::List: out += "null"; break;  // lists of lists do not exist
    }
}

}  // namespace

std::string objectPath(const GameObject& object) {
    std::vector<const GameObject*> chain;
    for (const GameObject* o = &object; o; o = o->transform().parentObject()) chain.push_back(o);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path.push_back('/');
        path += (*it)->name();
    }
    return path;
}

void appendFieldJson(std::string& out, const FieldInfo& f, Component& c) {
    void* p = f.address(c);
    if (f.kind != FieldKind::List) {
        appendValue(out, f.kind, f, p);
        return;
    }
    const size_t n = f.listSize(p);
    out.push_back('[');
    for (size_t i = 0; i < n; ++i) {
        if (i) out.push_back(',');
        appendValue(out, f.elementKind, f, f.listElement(p, i));
    }
    out.push_back(']');
}

void appendComponentJson(std::string& out, Component& c) {
    out.push_back('{');
    bool first = true;
    for (const FieldInfo& f : c.typeInfo().fields) {
        if (!first) out.push_back(',');
        first = false;
        json::appendString(out, f.name);
        out.push_back(':');
        appendFieldJson(out, f, c);
    }
    out.push_back('}');
}

}  // namespace convoy
