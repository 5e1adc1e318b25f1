#pragma once

// EepromPatch of the CX2070x family (CX2070x, CX2077x, CX2085x, CX2089x) up to the end of the
// EEPROM preparation, which the device ends itself.

#include "cxaudio/core/CxTransferResult.h"
#include "cxaudio/interfaces/ICxAudioHidDev.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

struct Cx2070xPatchTarget {
    ICxAudioHidDev& device;
    std::int32_t deviceType;
    // An older CX2070x (no "-21Z") takes firmware files too.
    bool olderCx2070x;
    std::uint32_t eepromHighestAddress;
};

std::int32_t PatchCx2070xFamilyEeprom(const Cx2070xPatchTarget& target, std::uint32_t options,
                                      const WCHAR* path, CxTransferResult* result);

} // namespace cxaudio
