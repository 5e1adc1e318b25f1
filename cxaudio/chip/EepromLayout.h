#pragma once

// Where the EEPROM keeps what the library reads and writes: its header, offsets in the
// configuration block (EEPROM 32 to 57) and their EEPROM addresses.

#include "cxaudio/core/CxEepromConfig.h"

#include <cstdint>

namespace cxaudio {

// The EEPROM's first bytes: its magic byte, which marks it valid, and its size code.
constexpr std::uint32_t eepromMagicAddress = 0;
constexpr std::uint32_t eepromSizeCodeAddress = 1;
constexpr std::uint8_t validEepromMagic = 0x4C;
// "P" and two bytes when a CX2070x RAM patch is present.
constexpr std::uint32_t ramPatchAddress = 20;
constexpr std::uint32_t ramPatchSize = 3;
constexpr std::uint8_t ramPatchMark = 'P';

constexpr std::uint32_t layoutSignatureOffset = 9;
constexpr std::uint32_t layoutVersionOffset = 10;
// Its bit 0 marks a valid serial number.
constexpr std::uint32_t applicationStatusOffset = 11;
constexpr std::uint8_t serialNumberValid = 0x01;
// The USB identity the EEPROM gives the device, 16 bits each, low byte first.
constexpr std::uint32_t vendorIdOffset = 12;
constexpr std::uint32_t productIdOffset = 14;
constexpr std::uint32_t revisionIdOffset = 16;
// The 16-bit address of the serial number string descriptor, low byte first.
constexpr std::uint32_t serialNumberPointerOffset = 24;

constexpr std::uint32_t layoutSignatureAddress =
    CxEepromConfig::blockAddress + layoutSignatureOffset;
constexpr std::uint32_t layoutVersionAddress = CxEepromConfig::blockAddress + layoutVersionOffset;
// The signature and the version that follows it.
constexpr std::uint32_t layoutSignatureSize = 2;
constexpr std::uint32_t applicationStatusAddress =
    CxEepromConfig::blockAddress + applicationStatusOffset;
constexpr std::uint32_t vendorIdAddress = CxEepromConfig::blockAddress + vendorIdOffset;
constexpr std::uint32_t productIdAddress = CxEepromConfig::blockAddress + productIdOffset;
constexpr std::uint32_t revisionIdAddress = CxEepromConfig::blockAddress + revisionIdOffset;
constexpr std::uint32_t serialNumberPointerAddress =
    CxEepromConfig::blockAddress + serialNumberPointerOffset;

// An EEPROM layout is marked by the signature "s" or "S" with a version other than 0.
inline bool HasLayout(std::uint8_t signature, std::uint8_t version) {
    return (signature == 's' || signature == 'S') && version != 0;
}

inline bool HasLayout(const CxEepromConfig& config) {
    return HasLayout(config.block[layoutSignatureOffset], config.block[layoutVersionOffset]);
}

// The 16-bit field at `offset` of a configuration block.
inline std::uint16_t BlockWord(const std::uint8_t* block, std::uint32_t offset) {
    return static_cast<std::uint16_t>(block[offset] | block[offset + 1] << 8);
}

inline std::uint16_t SerialNumberAddress(const CxEepromConfig& config) {
    return BlockWord(config.block, serialNumberPointerOffset);
}

static_assert(layoutSignatureAddress == 41 && applicationStatusAddress == 43 &&
              vendorIdAddress == 44 && serialNumberPointerAddress == 56);

} // namespace cxaudio
