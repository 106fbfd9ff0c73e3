#include "platform/core/value.h"

#include <cmath>
#include <cstdint>

#include "platform/core/json_writer.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/core/world.h"

namespace convoy {

std::string argToString(const Arg& arg) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(int32_t i) const { return std::to_string(i); }
        std::string operator()(float f) const {
            std::string s;
            // The JSON writer's number format is used, so a float reads the same here as in the
            // trace.
            json::appendNumber(s, f);
            return s;
        }
        std::string operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visitor{}, arg);
}

Arg numberArg(double value) {
    if (value == std::trunc(value) && value >= double(INT32_MIN) && value <= double(INT32_MAX))
        return static_cast<int32_t>(value);
    return static_cast<float>(value);
}

bool Binding::invoke() const {
    if (empty()) return false;
    if (!World::exists()) return false;
    Component* target = World::current().findFirstComponent(type);
    if (!target) {
        log::debug("control: no active ", type, " in the scene for ", type, ".", method);
        return false;
    }
    const MethodInfo* m = target->typeInfo().method(method);
    if (!m) {
        log::debug("control: ", type, " has no hook ", method);
        return false;
    }
    if (const std::string why = hookArgMismatch(*m, arg, argToString(arg)); !why.empty()) {
        log::debug("control: ", type, ".", method, " ", why);
        return false;
    }
    try {
        m->call(*target, arg);
    } catch (const std::exception& e) {
        log::error(type, ".", method, ": ", e.what());
    }
    return true;
}

}  // namespace convoy
