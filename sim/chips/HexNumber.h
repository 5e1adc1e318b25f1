#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sim {

// "0x" and `digits` upper-case hexadecimal digits (more when the value needs them), for the
// texts of protocol violations.
std::string hexNumber(std::uint64_t value, int digits);
// Two upper-case hexadecimal digits per byte, without separators.
std::string hexDigits(std::span<const std::uint8_t> bytes);

} // namespace sim
