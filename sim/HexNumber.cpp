/*
 * Formats a number with snprintf: 7168 with 4 digits gives 0x1C00.
 */
#include "sim/HexNumber.h"

#include <cstdio>

namespace sim {

std::string hexNumber(std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

} // namespace sim
