#pragma once

// ApplyPatch on a device: an information pass identifies the file without touching the chip; a
// write or a verify pass runs the record loop with its step on the device, reporting progress
// through the device's callbacks, and adds up what every record did into one result record.

#include "cxaudio/device/DeviceCallbacks.h"
#include "cxaudio/interfaces/ICxAudioHidDev.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

std::int32_t RunPatchPass(ICxAudioHidDev& device, const DeviceCallbacks& callbacks,
                          std::uint32_t memoryType, std::uint32_t options, const WCHAR* path,
                          const char* const* lines, std::uint32_t lineCount, void* result);

} // namespace cxaudio
