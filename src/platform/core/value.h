#pragma once
// Small value types shared by the field tables, control bindings and scripted input.
#include <cstdint>
#include <string>
#include <variant>

#include "platform/core/handle.h"

namespace convoy {

// The optional argument a control passes to its hook.
using Arg = std::variant<std::monostate, bool, int32_t, float, std::string>;

std::string argToString(const Arg& arg);

// A number from a data file or script as an argument: a whole number in the 32-bit range
// is an integer (1 and 1.0 alike), any other a float (which is infinite past float's range).
Arg numberArg(double value);

// A reference to a template (object data kept out of play) to spawn copies of.
struct TemplateRef {
    Ref<GameObject> root;
    std::string name;  // as written in the data, for messages and the dump
    explicit operator bool() const noexcept { return root.exists(); }
    friend bool operator==(const TemplateRef& a, const TemplateRef& b) noexcept { return a.root == b.root; }
};

// A control's binding: call hook `method` on the first component of type `type` in the
// active scene, with the optional argument.
struct Binding {
    std::string type;
    std::string method;
    Arg arg;
    bool empty() const noexcept { return type.empty(); }
    // False when no such component or hook exists (the reason goes to the debug output).
    bool invoke() const;
    friend bool operator==(const Binding&, const Binding&) = default;
};

}  // namespace convoy
