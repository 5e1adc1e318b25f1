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
    // EEPROM address of the word that points at the chip text.
    ParamChipTextPointer = 0,
    // EEPROM address of the chip code text, found on first use; 0 until then.
    ParamChipCodeText = 18,
    // Register holding the EEPROM size code as the chip sees it.
    ParamEepromSizeCodeRegister = 19,
    // Three patch version registers.
    ParamPatchVersionRegisters = 20,
    // Sixteen firmware version registers.
    ParamFirmwareVersionRegisters = 21,
    ParamConfigByteRegister = 22,
    // 1 on an older CX2070x.
    ParamOlderCx2070x = 31,
    // The switches set as the device is looked at.
    ParamEepromDetected = 32,
    ParamEepromValid = 33,
    ParamEepromPayloadUsable = 34,
    ParamPatchVersionPresent = 35,
};

} // namespace cxaudio
