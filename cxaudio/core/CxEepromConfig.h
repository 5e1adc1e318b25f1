#pragma once

// The EEPROM's configuration block as the device object caches it, with the EEPROM's first two
// bytes behind it.

#include <cstddef>
#include <cstdint>

namespace cxaudio {

struct CxEepromConfig {
    static constexpr std::uint32_t blockAddress = 32;
    static constexpr std::size_t blockSize = 26;

    // EEPROM bytes 32 to 57.
    std::uint8_t block[blockSize] = {};
    // EEPROM byte 0: 0x4C marks a valid EEPROM.
    std::uint8_t magicByte = 0;
    // EEPROM byte 1: the size is 2^(code + 8) bytes.
    std::uint8_t sizeCode = 0;
};

static_assert(sizeof(CxEepromConfig) == 28);

} // namespace cxaudio
