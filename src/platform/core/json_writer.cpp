/*
 * Appends JSON tokens to the end of a caller's string, so a document is built in one buffer
 * without temporary strings per value. Only appendVec3 writes its own commas and brackets;
 * elsewhere the caller supplies the structure.
 */
#include "platform/core/json_writer.h"

#include <charconv>
#include <cmath>

#include "platform/core/number_chars.h"

namespace convoy::json {

void appendString(std::string& out, std::string_view s) {
    out.push_back('"');
    // Read as unsigned so that UTF-8 bytes of 0x80 and up don't look negative, fall below 0x20 and
    // get escaped; they pass through unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    static const char* hex = "0123456789abcdef";
                    out += "\\u00";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 15]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
}

template <class F>
static void appendFloating(std::string& out, F v) {
    // JSON has no literal for infinity or NaN.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    if (v == 0) v = 0;  // no "-0"
    char buf[64];
    auto r = convoy::toChars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendNumber(std::string& out, double v) { appendFloating(out, v); }
// Kept apart from the double overload so the digits are the shortest for a float: 0.1f gives 0.1,
// not the longer text of its value widened to double.
void appendNumber(std::string& out, float v) { appendFloating(out, v); }

void appendNumber(std::string& out, int64_t v) {
    // The longest int64_t takes 20 characters with its sign, so the conversion can't run out of
    // room.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendVec3(std::string& out, Vec3 v) {
    out.push_back('[');
    appendNumber(out, v.x);
    out.push_back(',');
    appendNumber(out, v.y);
    out.push_back(',');
    appendNumber(out, v.z);
    out.push_back(']');
}

}  // namespace convoy::json
