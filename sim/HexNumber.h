#pragma once

#include <cstdint>
#include <string>

namespace sim {

// "0x" and `digits` upper-case hexadecimal digits (more when the value needs them), for the
// texts of protocol violations.
std::string hexNumber(std::uint64_t value, int digits);

} // namespace sim
