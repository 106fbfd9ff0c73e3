#pragma once
// Floating-point <-> text in the form std::to_chars / std::from_chars give: the shortest
// text that reads back as the same value (20 is "20", 0.1 is "0.1"), fixed or scientific,
// whichever is shorter. Some standard libraries (the browser build's) have only the integer
// overloads; there toChars/fromChars use the fallbacks in number_chars.cpp, which work
// through snprintf/strtod and are compared with the library's own where both exist.
#include <charconv>

namespace convoy {

namespace chars_fallback {
std::to_chars_result toChars(char* first, char* last, double v);
std::to_chars_result toChars(char* first, char* last, float v);
std::from_chars_result fromChars(const char* first, const char* last, double& v);
std::from_chars_result fromChars(const char* first, const char* last, float& v);
}  // namespace chars_fallback

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define CONVOY_LIBRARY_FLOAT_CHARS 1
#else
#define CONVOY_LIBRARY_FLOAT_CHARS 0
#endif

template <class F>
std::to_chars_result toChars(char* first, char* last, F v) {
#if CONVOY_LIBRARY_FLOAT_CHARS
    return std::to_chars(first, last, v);
#else
    return chars_fallback::toChars(first, last, v);
#endif
}

template <class F>
std::from_chars_result fromChars(const char* first, const char* last, F& v) {
#if CONVOY_LIBRARY_FLOAT_CHARS
    return std::from_chars(first, last, v);
#else
    return chars_fallback::fromChars(first, last, v);
#endif
}

}  // namespace convoy
