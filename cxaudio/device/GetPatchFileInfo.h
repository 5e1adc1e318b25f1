#pragma once

// Identifies a patch file without a device: the firmware package and the updater use it before
// any chip is connected.

#include "cxaudio/s37/PatchFileInfo.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

// GetPatchInfo on a device object that stands for no chip; StatusFileOpenError when that
// object cannot be made.
std::int32_t GetPatchFileInfo(const WCHAR* path, PatchFileInfo* info);

} // namespace cxaudio
