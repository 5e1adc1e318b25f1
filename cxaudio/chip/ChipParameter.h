#pragma once

// The numbered values a chip family holds for its device objects: EEPROM and register
// addresses, and switches. -1 marks a value the family does not define.

#include <array>
#include <cstdint>

namespace cxaudio {

constexpr std::int32_t chipParameterCount = 36;
using ChipParameters = std::array<std::int32_t, chipParameterCount>;

// The parameters the library reads, by index.
enum ChipParameter : std::int32_t {
    // Where the EEPROM keeps the pointer that DeviceGetEepromText follows.
    ParamChipTextPointer = 0,
    // Looked up once and kept; 0 means not looked up yet.
    ParamChipCodeText = 18,
    // Compared with the EEPROM header's size code: a chip that disagrees cannot write pages.
    ParamEepromSizeCodeRegister = 19,
    // The first of the registers each version is read from.
    ParamPatchVersionRegisters = 20,
    ParamFirmwareVersionRegisters = 21,
    ParamConfigByteRegister = 22,
    // Older CX2070x firmware: no size code or patch registers, firmware files accepted.
    ParamOlderCx2070x = 31,
    // What AutoConfigure found, for the operations that need a usable EEPROM.
    ParamEepromDetected = 32,
    ParamEepromValid = 33,
    ParamEepromPayloadUsable = 34,
    ParamPatchVersionPresent = 35,
};

} // namespace cxaudio
