#pragma once
// Short, printable excerpts of text that came from outside (file names, keys, values), so a
// message that echoes one stays a single readable line however long or odd the text is.
#include <cstddef>
#include <string>
#include <string_view>

namespace convoy {

// Control characters escaped (\n, \t, \u00XX); text past `limit` bytes cut at a character
// boundary and marked with "...".
std::string excerpt(std::string_view text, size_t limit = 64);

}  // namespace convoy
