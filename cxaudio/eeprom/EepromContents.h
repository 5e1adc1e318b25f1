#pragma once

// The whole EEPROM at once: saved to an image file, restored from one, or blanked. A restore
// writes the magic byte last, so that an EEPROM whose restore stopped half-way reads as not
// valid.

#include "cxaudio/interfaces/ICxAudioHidDev.h"
#include "platform/WindowsTypes.h"

#include <cstdint>
#include <cstdio>

namespace cxaudio {

enum EepromContentsOperationCode : std::uint32_t {
    EepromSaveToFile = 1,
    EepromRestoreFromFile = 2,
    EepromBlank = 3,
};

class EepromContents {
public:
    explicit EepromContents(ICxAudioHidDev& device);

    // The file is needed to save and restore only.
    std::int32_t Run(std::uint32_t operation, const WCHAR* path);

private:
    // The EEPROM size once the EEPROM is known to be there with a size.
    std::int32_t PrepareEeprom(std::int32_t& size);
    // Save or restore, each with the file open and a buffer of the EEPROM's size.
    std::int32_t WithFile(std::uint32_t operation, const WCHAR* path, std::int32_t size);
    std::int32_t Save(std::FILE* file, BYTE* buffer, std::uint32_t size);
    std::int32_t Restore(std::FILE* file, BYTE* buffer, std::uint32_t size);
    std::int32_t Blank(std::int32_t size);
    std::int32_t WriteVerified(std::uint32_t address, BYTE* buffer, std::uint32_t count);

    ICxAudioHidDev& device_;
};

} // namespace cxaudio
