/*
 * Copies and escapes the text in one pass, then trims and marks the result if input was left over.
 */
#include "platform/core/text.h"

namespace convoy {

std::string excerpt(std::string_view text, size_t limit) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    size_t i = 0;
    // The limit counts output bytes and is tested before each character, so a six-byte escape
    // begun at 63 of 64 ends at 69.
    for (; i < text.size() && out.size() < limit; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    if (i < text.size()) {
        // Never end inside a UTF-8 sequence: a last sequence cut short goes.
        size_t lead = out.size();
        while (lead > 0 && (static_cast<unsigned char>(out[lead - 1]) & 0xC0) == 0x80) --lead;
        if (lead > 0) {
            const auto c = static_cast<unsigned char>(out[lead - 1]);
            const size_t want = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            // After 63 ASCII bytes and the first byte of a two-byte character, one byte of two is
            // present, so out shrinks back to 63.
            if (out.size() - (lead - 1) < want) out.resize(lead - 1);
        }
        out += "...";
    }
    return out;
}

}  // namespace convoy
