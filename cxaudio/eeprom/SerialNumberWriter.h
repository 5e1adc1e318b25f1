#pragma once

// Writes a new serial number into the EEPROM's serial number string: the descriptor that a
// patch file or the EEPROM's layout names is the template, and the new text must fill it
// exactly. While the characters change, the application status byte marks the serial number
// as not valid.

#include "cxaudio/core/CxEepromConfig.h"
#include "cxaudio/interfaces/ICxAudioHidDev.h"
#include "cxaudio/s37/PatchFileInfo.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

class SerialNumberWriter {
public:
    // `cachedConfig` is the device's copy of the configuration block, kept up to date.
    SerialNumberWriter(ICxAudioHidDev& device, CxEepromConfig& cachedConfig);

    // `length` is the descriptor length of `text`: 2 + 2 × its characters. With `patchInfo`,
    // the template is the one of the patch file that the process-wide patch image holds.
    std::int32_t Write(const WCHAR* text, std::uint32_t length, const PatchFileInfo* patchInfo);

private:
    // The template's address from the patch file or the configuration block.
    std::int32_t FindTemplate(const PatchFileInfo* patchInfo, std::uint32_t& address) const;
    std::int32_t ReadTemplateLength(const PatchFileInfo* patchInfo, std::uint32_t address,
                                    BYTE& length);
    std::int32_t FitToTemplate(std::uint32_t address, BYTE templateLength,
                               std::uint32_t length) const;
    std::int32_t WriteCharacters(std::uint32_t address, const WCHAR* text,
                                 std::uint32_t characters);
    std::int32_t WriteApplicationStatus(BYTE status);
    std::int32_t PointAtTemplate(std::uint32_t address);

    ICxAudioHidDev& device_;
    CxEepromConfig& cachedConfig_;
};

} // namespace cxaudio
