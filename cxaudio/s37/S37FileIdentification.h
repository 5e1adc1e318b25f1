#pragma once

// What an information pass concludes from the patch image and the last records it read: the
// file's family and type, its EEPROM layout fields and firmware version, and the ignore ranges
// that keep a device's serial number while the file is written.

#include "cxaudio/s37/IgnoreRanges.h"
#include "cxaudio/s37/PatchFileInfo.h"
#include "cxaudio/s37/PatchImage.h"
#include "cxaudio/s37/S37Record.h"

namespace cxaudio {

// Sets family, type and firmware version; the layout fields only for a file with a layout
// version. Either record may be null.
void IdentifyPatchFile(const PatchImage& image, const S37Record* lastRecord,
                       const S37Record* recordBeforeLast, PatchFileInfo& info);

// For a file with a layout: its application status, serial number pointer and string.
void ProtectLayoutFields(const PatchFileInfo& info, IgnoreRanges& ranges);

} // namespace cxaudio
