#pragma once

// The EEPROM's size code, as its byte 1 holds it: the size is 2^(code + 8) bytes.

#include <cstdint>

namespace cxaudio {

// The size in bytes; 0 for a code that names no size a device object can hold (above 22).
std::int32_t EepromSizeFromCode(std::uint32_t code);
// The code of an EEPROM of `size` bytes: 0 below 256 bytes, else log2(size) - 8.
std::uint8_t EepromSizeCodeOf(std::int32_t size);

} // namespace cxaudio
