#pragma once

// USB string descriptors as the EEPROM keeps them: a length byte counting the whole descriptor,
// the type 3, then UTF-16 characters, low byte first.

#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

constexpr std::uint8_t usbStringDescriptorType = 3;
constexpr std::uint32_t usbStringHeaderBytes = 2;
// As many as a length byte can count.
constexpr std::uint32_t usbStringMaxCharacters = 126;
constexpr std::uint32_t usbStringMaxBytes = 2 * usbStringMaxCharacters;

constexpr std::uint32_t UsbStringDescriptorLength(std::uint32_t characters) {
    return usbStringHeaderBytes + 2 * characters;
}

// The characters before the text's terminator, counted up to one more than a descriptor holds,
// so that no text is read past that.
inline std::uint32_t UsbStringCharacters(const WCHAR* text) {
    std::uint32_t count = 0;
    while (count <= usbStringMaxCharacters && text[count] != 0)
        ++count;
    return count;
}

// Writes `count` characters into `bytes`, which holds 2 × `count`.
inline void EncodeUsbStringCharacters(const WCHAR* text, std::uint32_t count, BYTE* bytes) {
    for (std::uint32_t i = 0; i < count; ++i) {
        bytes[2 * i] = static_cast<BYTE>(text[i]);
        bytes[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
}

} // namespace cxaudio
