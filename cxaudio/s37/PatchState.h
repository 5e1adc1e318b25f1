#pragma once

// The patch image and the ignore ranges, one pair for the whole process: an information pass
// fills them, the write or verify pass that follows on a device uses them. Unlocked: patching
// one device must not interleave with patching another.

#include "cxaudio/s37/IgnoreRanges.h"
#include "cxaudio/s37/PatchImage.h"

#include <cstdint>

namespace cxaudio {

struct PatchState {
    PatchImage image;
    IgnoreRanges ignoreRanges;

    void Clear();
};

PatchState& ProcessPatchState();

// The process-wide ignore ranges; see IgnoreRanges.
bool AddIgnoreRange(std::uint32_t first, std::uint32_t length, std::uint32_t value);
bool TouchesIgnoreRange(std::uint32_t first, std::uint32_t length);

} // namespace cxaudio
