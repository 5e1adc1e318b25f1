/*
 * Formats numbers and byte sequences as upper-case hexadecimal text.
 */
#include "sim/chips/HexNumber.h"

#include <cstdio>

namespace sim {

std::string hexNumber(std::uint64_t value, int digits) {
    // Fits the prefix, all 16 digits of a 64-bit value and the terminator; snprintf cuts anything
    // longer.
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string hexDigits(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

} // namespace sim
