// Shortest round-trip number text without the library's floating-point charconv.
// toChars: for 1..max_digits10 significant digits, the correctly rounded "%.*e" text is tried
// until it reads back as the value; at a power of two the gap below is half the gap above,
// so the next decimal on the other side is tried too. The digits are then laid out fixed or
// scientific, whichever is shorter (fixed on a tie); a fixed whole number past the digits
// prints the value's exact integer, as the library does. fromChars takes what from_chars
// takes (optional '-', decimal digits and exponent, inf, infinity, nan; no '+', no spaces,
// no hex) and reads it with strtod/strtof in the C locale.
#include "platform/core/number_chars.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace convoy::chars_fallback {

namespace {

template <class F>
F readBack(const char* text) {
    if constexpr (std::is_same_v<F, float>) return std::strtof(text, nullptr);
    else return std::strtod(text, nullptr);
}

struct Decimal {
    char digits[24];  // significant digits, no trailing zeros
    int count = 0;
    int exponent = 0;  // value = d.ddd x 10^exponent
};

// mantissa (count digits) x 10^(exponent - count + 1) as "<mantissa>e<exp>".
void writeCandidate(char* out, size_t size, unsigned long long mantissa, int exponentOfLast) {
    std::snprintf(out, size, "%llue%d", mantissa, exponentOfLast);
}

void setDecimal(Decimal& d, unsigned long long mantissa, int exponentOfLast) {
    char buf[24];
    int n = std::snprintf(buf, sizeof buf, "%llu", mantissa);
    d.exponent = exponentOfLast + n - 1;
    while (n > 1 && buf[n - 1] == '0') --n;
    std::memcpy(d.digits, buf, static_cast<size_t>(n));
    d.count = n;
}

// v finite and > 0.
template <class F>
Decimal shortest(F v) {
    constexpr int maxDigits = std::numeric_limits<F>::max_digits10;
    Decimal d;
    char text[48], candidate[48];
    for (int p = 1; p <= maxDigits; ++p) {
        std::snprintf(text, sizeof text, "%.*e", p - 1, static_cast<double>(v));
        // "d.ddde+XX": the digits as one integer, and the exponent of the last one.
        unsigned long long mantissa = 0;
        const char* c = text;
        for (; *c && *c != 'e'; ++c)
            if (*c >= '0' && *c <= '9') mantissa = mantissa * 10 + static_cast<unsigned>(*c - '0');
        const int exponentOfLast = std::atoi(c + 1) - (p - 1);
        if (readBack<F>(text) == v) {
            setDecimal(d, mantissa, exponentOfLast);
            return d;
        }
        for (int step : {1, -1}) {
            const unsigned long long m = mantissa + static_cast<unsigned long long>(step);
            if (m == 0) continue;
            writeCandidate(candidate, sizeof candidate, m, exponentOfLast);
            if (readBack<F>(candidate) == v) {
                setDecimal(d, m, exponentOfLast);
                return d;
            }
        }
    }
    // Unreachable: max_digits10 digits always read back.
    std::snprintf(text, sizeof text, "%.*e", maxDigits - 1, static_cast<double>(v));
    unsigned long long mantissa = 0;
    const char* c = text;
    for (; *c && *c != 'e'; ++c)
        if (*c >= '0' && *c <= '9') mantissa = mantissa * 10 + static_cast<unsigned>(*c - '0');
    setDecimal(d, mantissa, std::atoi(c + 1) - (maxDigits - 1));
    return d;
}

int exponentDigits(int e) {
    e = e < 0 ? -e : e;
    return e >= 100 ? 3 : 2;
}

template <class F>
std::to_chars_result format(char* first, char* last, F v) {
    char buf[400];
    size_t n = 0;
    if (std::signbit(v)) buf[n++] = '-';
    if (std::isnan(v)) {
        std::memcpy(buf + n, "nan", 3);
        n += 3;
    } else if (std::isinf(v)) {
        std::memcpy(buf + n, "inf", 3);
        n += 3;
    } else if (v == 0) {
        buf[n++] = '0';
    } else {
        const Decimal d = shortest<F>(std::fabs(v));
        const int e = d.exponent;
        const int scientific = d.count + (d.count > 1 ? 1 : 0) + 2 + exponentDigits(e);
        const int fixed = e >= d.count - 1 ? e + 1 : e >= 0 ? d.count + 1 : d.count + 1 - e;
        if (fixed <= scientific) {
            if (e >= d.count - 1) {
                // A whole number: its exact digits, like the library.
                n += static_cast<size_t>(
                    std::snprintf(buf + n, sizeof buf - n, "%.0f", std::fabs(static_cast<double>(v))));
            } else if (e >= 0) {
                std::memcpy(buf + n, d.digits, static_cast<size_t>(e + 1));
                n += static_cast<size_t>(e + 1);
                buf[n++] = '.';
                std::memcpy(buf + n, d.digits + e + 1, static_cast<size_t>(d.count - e - 1));
                n += static_cast<size_t>(d.count - e - 1);
            } else {
                buf[n++] = '0';
                buf[n++] = '.';
                for (int i = 0; i < -e - 1; ++i) buf[n++] = '0';
                std::memcpy(buf + n, d.digits, static_cast<size_t>(d.count));
                n += static_cast<size_t>(d.count);
            }
        } else {
            buf[n++] = d.digits[0];
            if (d.count > 1) {
                buf[n++] = '.';
                std::memcpy(buf + n, d.digits + 1, static_cast<size_t>(d.count - 1));
                n += static_cast<size_t>(d.count - 1);
            }
            n += static_cast<size_t>(
                std::snprintf(buf + n, sizeof buf - n, "e%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e));
        }
    }
    if (static_cast<size_t>(last - first) < n) return {last, std::errc::value_too_large};
    std::memcpy(first, buf, n);
    return {first + n, std::errc()};
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsWithNoCase(const char* p, const char* last, const char* word) {
    for (; *word; ++word, ++p)
        if (p == last || (*p | 0x20) != *word) return false;
    return true;
}

// The length of the number at p that from_chars would take, 0 if none.
size_t numberLength(const char* first, const char* last) {
    const char* p = first;
    if (p != last && *p == '-') ++p;
    if (startsWithNoCase(p, last, "infinity")) return static_cast<size_t>(p + 8 - first);
    if (startsWithNoCase(p, last, "inf")) return static_cast<size_t>(p + 3 - first);
    if (startsWithNoCase(p, last, "nan")) {
        p += 3;
        // nan(n-char-sequence)
        const char* q = p;
        if (q != last && *q == '(') {
            ++q;
            while (q != last && (isDigit(*q) || ((*q | 0x20) >= 'a' && (*q | 0x20) <= 'z') || *q == '_')) ++q;
            if (q != last && *q == ')') p = q + 1;
        }
        return static_cast<size_t>(p - first);
    }
    int digits = 0;
    while (p != last && isDigit(*p)) ++p, ++digits;
    if (p != last && *p == '.') {
        ++p;
        while (p != last && isDigit(*p)) ++p, ++digits;
    }
    if (digits == 0) return 0;
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        if (q != last && isDigit(*q)) {
            while (q != last && isDigit(*q)) ++q;
            p = q;
        }
    }
    return static_cast<size_t>(p - first);
}

template <class F>
std::from_chars_result parse(const char* first, const char* last, F& v) {
    const size_t n = numberLength(first, last);
    if (n == 0) return {first, std::errc::invalid_argument};
    char small[128];
    std::string large;
    const char* text = small;
    if (n < sizeof small) {
        std::memcpy(small, first, n);
        small[n] = '\0';
    } else {
        large.assign(first, n);
        text = large.c_str();
    }
    errno = 0;
    const F parsed = readBack<F>(text);
    const bool special = !isDigit(text[text[0] == '-' ? 1 : 0]) && text[text[0] == '-' ? 1 : 0] != '.';
    if (!special && errno == ERANGE && (std::isinf(parsed) || parsed == 0))
        return {first + n, std::errc::result_out_of_range};
    v = parsed;
    return {first + n, std::errc()};
}

}  // namespace

std::to_chars_result toChars(char* first, char* last, double v) { return format(first, last, v); }
std::to_chars_result toChars(char* first, char* last, float v) { return format(first, last, v); }
std::from_chars_result fromChars(const char* first, const char* last, double& v) { return parse(first, last, v); }
std::from_chars_result fromChars(const char* first, const char* last, float& v) { return parse(first, last, v); }

}  // namespace convoy::chars_fallback
