#pragma once

// EepromPatch of the CX20562 and the CX2076x: the EEPROM is marked invalid while it is
// patched and valid again once the patch is in.

#include "cxaudio/core/CxTransferResult.h"
#include "cxaudio/interfaces/ICxAudioHidDev.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

struct Cx20562PatchTarget {
    ICxAudioHidDev& device;
    // DeviceType20562 or DeviceType2076x.
    std::int32_t deviceType;
    std::uint32_t eepromHighestAddress;
};

std::int32_t PatchCx20562FamilyEeprom(const Cx20562PatchTarget& target, std::uint32_t options,
                                      const WCHAR* path, CxTransferResult* result);

} // namespace cxaudio
