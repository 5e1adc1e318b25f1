#pragma once

// The USB string descriptors a device keeps in its EEPROM, and the 16-bit pointers to them.
// Lengths and pointers read from the EEPROM are checked against the caller's buffer before
// anything is copied.

#include "cxaudio/interfaces/ICxAudioHidDev.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

class EepromStrings {
public:
    explicit EepromStrings(ICxAudioHidDev& device);

    // The descriptor's text, ending with a zero, into a buffer of `size` bytes. A buffer too
    // small for it gives 19 and holds the size it needs, in bytes, in its first character.
    std::int32_t ReadDescriptor(std::uint32_t address, WCHAR* buffer, std::uint32_t size);
    // The descriptor the word at `pointerAddress` points at; pointer 0 gives an empty text.
    std::int32_t ReadAt(std::uint32_t pointerAddress, WCHAR* buffer, std::uint32_t size);
    // Writes the descriptor, then points the word at `pointerAddress` at it.
    std::int32_t WriteDescriptor(std::uint32_t pointerAddress, std::uint32_t descriptorAddress,
                                 const WCHAR* text);

private:
    ICxAudioHidDev& device_;
};

} // namespace cxaudio
