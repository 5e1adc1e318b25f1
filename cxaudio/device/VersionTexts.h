#pragma once

// The texts a device gives of its versions and its chip code, read through the device and
// written into a caller's buffer that must hold them whole: a text cut short is a failure, and
// leaves the buffer empty.

#include "cxaudio/core/CxFirmwareVersion.h"
#include "cxaudio/interfaces/ICxAudioHidDev.h"

#include <cstdint>

namespace cxaudio {

class VersionTexts {
public:
    explicit VersionTexts(ICxAudioHidDev& device)
        : device_(device) {}

    // "01.02.03.04", or in decimal numbers "1.2.3.4".
    std::int32_t FirmwareVersion(bool decimal, char* buffer, std::uint32_t size);
    // Checks the buffer of a firmware version text and reads the version to show in it.
    std::int32_t ReadFirmwareVersion(char* buffer, std::uint32_t size, CxFirmwareVersion& version);
    static std::int32_t FormatFirmwareVersion(const CxFirmwareVersion& version, bool decimal,
                                              char* buffer, std::uint32_t size);
    // "01-02-03".
    std::int32_t PatchVersion(char* buffer, std::uint32_t size);
    // "0A".
    std::int32_t ChipVersion(char* buffer, std::uint32_t size);
    // "CX20709", or with a suffix "CX20709-21Z".
    std::int32_t ChipCode(const char* suffix, char* buffer, std::uint32_t size);
    // Copies a family's fixed text into the caller's buffer; `operation` names the caller in
    // the log.
    static std::int32_t CopyDeviceString(const char* operation, const char* text, char* buffer,
                                         std::uint32_t size);

private:
    ICxAudioHidDev& device_;
};

} // namespace cxaudio
