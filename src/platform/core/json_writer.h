#pragma once
// Minimal, allocation-light JSON text writer with deterministic number formatting
// (shortest round-trip form), for the trace and the dump.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/math/math.h"

namespace convoy::json {

void appendString(std::string& out, std::string_view s);  // quoted and escaped
void appendNumber(std::string& out, double v);            // non-finite values become null
void appendNumber(std::string& out, float v);
void appendNumber(std::string& out, int64_t v);
void appendVec3(std::string& out, Vec3 v);

}  // namespace convoy::json
