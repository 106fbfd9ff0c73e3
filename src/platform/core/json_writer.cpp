#include "platform/core/json_writer.h"

#include <charconv>
#include <cmath>

#include "platform/core/number_chars.h"

namespace convoy::json {

namespace {

// The length of the well-formed UTF-8 sequence at s[i]; when the bytes there are not one,
// minus the length of the ill-formed part (the lead byte and the continuation bytes that
// could still have followed it), which is written as one U+FFFD.
int utf8Sequence(std::string_view s, size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) return 1;
    int follow = 0;
    // The second byte's range (the later ones are 80..BF): it rules out overlong forms,
    // surrogates and code points past U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    for (int k = 1; k <= follow; ++k) {
        if (i + size_t(k) >= s.size()) return -k;
        const auto b = static_cast<unsigned char>(s[i + size_t(k)]);
        if (b < lo || b > hi) return -k;
        lo = 0x80;
        hi = 0xBF;
    }
    return follow + 1;
}

}  // namespace

void appendString(std::string& out, std::string_view s) {
    out.push_back('"');
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            // Text from outside (a store edited by hand) may be any bytes; the output stays JSON.
            const int n = utf8Sequence(s, i);
            if (n > 0) out.append(s.substr(i, size_t(n)));
            else out += "\\ufffd";
            i += size_t(n > 0 ? n : -n);
            continue;
        }
        ++i;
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
