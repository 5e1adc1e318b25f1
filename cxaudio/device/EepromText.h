#pragma once

// Texts a patched EEPROM holds: zero-terminated byte strings, the chip text among them, which a
// pointer in the EEPROM names and which the chip code ("CX" and its digits) follows.

#include "cxaudio/chip/ChipParameter.h"
#include "cxaudio/interfaces/ICxAudioHidDev.h"

#include <cstdint>

namespace cxaudio {

class EepromText {
public:
    // `eepromSize` is -1 while the EEPROM's size is not known.
    EepromText(ICxAudioHidDev& device, const ChipParameters& parameters, std::int32_t eepromSize);

    // The text at `address`, as much as the buffer holds; empty at an address an unprogrammed
    // pointer holds.
    std::int32_t Read(std::uint32_t address, char* buffer, std::uint32_t size);
    // The chip text, when the chip runs a patch and the family knows its pointer.
    std::int32_t ReadChipText(char* buffer, std::uint32_t size);
    // The EEPROM address of the chip code's digits, or -1.
    std::int32_t FindChipCode();

private:
    ICxAudioHidDev& device_;
    const ChipParameters& parameters_;
    std::int32_t eepromSize_;
};

} // namespace cxaudio
