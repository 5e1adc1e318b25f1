#pragma once

// Where the EEPROM keeps the layout fields the library reads and writes: offsets in the
// configuration block (EEPROM 32 to 57) and their EEPROM addresses.

#include "cxaudio/CxEepromConfig.h"

#include <cstdint>

namespace cxaudio {

constexpr std::uint32_t layoutSignatureOffset = 9;
constexpr std::uint32_t layoutVersionOffset = 10;
// Its bit 0 marks a valid serial number.
constexpr std::uint32_t applicationStatusOffset = 11;
constexpr std::uint8_t serialNumberValid = 0x01;
// The 16-bit address of the serial number string descriptor, low byte first.
constexpr std::uint32_t serialNumberPointerOffset = 24;

constexpr std::uint32_t applicationStatusAddress =
    CxEepromConfig::blockAddress + applicationStatusOffset;
constexpr std::uint32_t serialNumberPointerAddress =
    CxEepromConfig::blockAddress + serialNumberPointerOffset;

// An EEPROM layout is marked by the signature "s" or "S" with a version other than 0.
inline bool HasLayout(std::uint8_t signature, std::uint8_t version) {
    return (signature == 's' || signature == 'S') && version != 0;
}

inline bool HasLayout(const CxEepromConfig& config) {
    return HasLayout(config.block[layoutSignatureOffset], config.block[layoutVersionOffset]);
}

inline std::uint16_t SerialNumberAddress(const CxEepromConfig& config) {
    const std::uint8_t* pointer = config.block + serialNumberPointerOffset;
    return static_cast<std::uint16_t>(pointer[0] | pointer[1] << 8);
}

} // namespace cxaudio
