#include "platform/core/layers.h"

namespace convoy {

Layers::Layers() {
    names_.resize(32);
    names_[0] = "Default";
    names_[1] = "TransparentFX";
    names_[2] = "Ignore Raycast";
    names_[4] = "Water";
    names_[5] = "UI";
}

int Layers::fromName(std::string_view name) const {
    for (size_t i = 0; i < names_.size(); ++i)
        if (!names_[i].empty() && names_[i] == name) return static_cast<int>(i);
    return -1;
}

const std::string& Layers::name(int layer) const {
    static const std::string none;
    return layer >= 0 && layer < static_cast<int>(names_.size()) ? names_[static_cast<size_t>(layer)] : none;
}

int Layers::add(std::string_view name) {
    if (int existing = fromName(name); existing >= 0) return existing;
    for (size_t i = 8; i < names_.size(); ++i) {
        if (names_[i].empty()) {
            names_[i] = name;
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace convoy
