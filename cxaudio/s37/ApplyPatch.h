#pragma once

// ApplyPatch as far as it needs no device: reads the record lines of an S37 patch file or of
// lines in memory, and in information mode identifies the file into a PatchFileInfo. Write and
// verify modes run the same loop with a step that does the device's work for each record.

#include "cxaudio/s37/S37RecordStep.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

enum ApplyPatchOption : std::uint32_t {
    PatchWrite = 0x01,
    PatchVerify = 0x02,
    // Starts from an empty patch image and no ignore ranges; information mode always does.
    PatchClearState = 0x08,
    // Set by ApplyPatch itself when neither writing nor verifying.
    PatchInformation = 0x10,
    PatchProtectIgnoreRanges = 0x20,
};

// Exactly one source: a file `path` with null `lines`, or `lineCount` lines and a null path;
// anything else is StatusInvalidOperation. `result` starts with the size it declares and
// receives at most that many bytes: a PatchFileInfo in information mode. Writing or verifying
// needs a `step`, which keeps its own result record; information mode takes none.
std::int32_t ApplyPatch(std::uint32_t memoryType, std::uint32_t options, const WCHAR* path,
                        const char* const* lines, std::uint32_t lineCount, void* result,
                        S37RecordStep* step);

} // namespace cxaudio
