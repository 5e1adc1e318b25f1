#include "cxaudio/device/GetPatchFileInfo.h"

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/device/CxAudioHidDevice.h"

#include <new>

namespace cxaudio {

std::int32_t GetPatchFileInfo(const WCHAR* path, PatchFileInfo* info) {
    const CxChipFamily* family = ChipFamilyOfType(0);
    // An interface record that holds nothing: the object never reaches a device.
    CxHidInterface noInterface;
    CxAudioHidDevice* device =
        family ? new (std::nothrow) CxAudioHidDevice(*family, 0, noInterface) : nullptr;
    if (!device)
        return StatusFileOpenError;
    const std::int32_t status = device->GetPatchInfo(path, info);
    device->Release();
    return status;
}

} // namespace cxaudio
