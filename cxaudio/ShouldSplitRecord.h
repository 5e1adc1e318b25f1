#pragma once

// Whether a record of a protected pass touches an ignore range, so that it has to be handled
// one byte at a time.

#include "cxaudio/IgnoreRanges.h"
#include "cxaudio/S37Record.h"

#include <cstdint>

namespace cxaudio {

// Logs when it is so.
bool ShouldSplitRecord(std::uint32_t options, const IgnoreRanges& ranges, const S37Record& record);

} // namespace cxaudio
