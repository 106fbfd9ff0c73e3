#pragma once
// The 32 layers an object can be on, by number and by name: the first eight are the engine's
// own (some named, some free), the rest are added by name as data asks for them.
#include <string>
#include <string_view>
#include <vector>

namespace convoy {

class Layers {
public:
    Layers();
    int fromName(std::string_view name) const;  // -1 when unknown
    const std::string& name(int layer) const;   // empty when unnamed or out of range
    int add(std::string_view name);             // the layer's number (existing or new), -1 when full

private:
    std::vector<std::string> names_;
};

}  // namespace convoy
