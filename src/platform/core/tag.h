#pragma once
// Object tags as small ids: each tag's text is interned once, when a scene or a program
// names it, and objects and the code that compares them hold the id. Comparing two tags is
// comparing two integers; the text is kept for traces, dumps and messages.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace convoy {

class TagId {
public:
    // "Untagged", the tag of an object nobody tagged.
    constexpr TagId() noexcept = default;
    // The id of `text`, entered in the process-wide table the first time it is seen. Done
    // when a scene loads or a component starts, never on a steady tick.
    explicit TagId(std::string_view text);

    // The id of `text` when some object or program has named it already; nothing is entered.
    static std::optional<TagId> find(std::string_view text) noexcept;

    const std::string& text() const noexcept;
    uint32_t value() const noexcept { return id_; }
    constexpr bool operator==(const TagId&) const noexcept = default;

private:
    uint32_t id_ = 0;
};

}  // namespace convoy
