#include "game/tags.h"

namespace game::tags {

const std::vector<CarTags>& CarTagList::of(const convoy::List<std::string>& names) {
    if (read_ && tags_.size() == names.size()) return tags_;
    read_ = true;
    tags_.clear();
    for (const std::string& name : names)
        tags_.push_back({convoy::TagId(name), convoy::TagId(name + std::string(kTrailerSuffix))});
    return tags_;
}

}  // namespace game::tags
