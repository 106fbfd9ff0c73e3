#pragma once
// A table case's description as a test name: letters and digits kept, the rest '_'.
#include <cctype>
#include <string>
#include <string_view>

namespace testsupport {

inline std::string caseName(std::string_view what) {
    std::string name;
    for (char ch : what) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

}  // namespace testsupport
