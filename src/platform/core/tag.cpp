#include "platform/core/tag.h"

#include <deque>
#include <unordered_map>

namespace convoy {

namespace {
// Filled and read on the main thread only, as every scene object is.
struct TagTable {
    std::deque<std::string> texts{"Untagged"};  // a deque keeps each text where it is
    std::unordered_map<std::string_view, uint32_t> ids{{texts.front(), 0u}};
};

TagTable& table() {
    static TagTable t;
    return t;
}
}  // namespace

TagId::TagId(std::string_view text) {
    TagTable& t = table();
    if (auto it = t.ids.find(text); it != t.ids.end()) {
        id_ = it->second;
        return;
    }
    id_ = static_cast<uint32_t>(t.texts.size());
    t.texts.emplace_back(text);
    t.ids.emplace(t.texts.back(), id_);
}

std::optional<TagId> TagId::find(std::string_view text) noexcept {
    TagTable& t = table();
    auto it = t.ids.find(text);
    if (it == t.ids.end()) return std::nullopt;
    TagId tag;
    tag.id_ = it->second;
    return tag;
}

const std::string& TagId::text() const noexcept { return table().texts[id_]; }

}  // namespace convoy
