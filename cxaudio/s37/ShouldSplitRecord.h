#pragma once

// Whether a record of a protected pass touches an ignore range, so that it has to be handled
// one byte at a time.

#include "cxaudio/s37/IgnoreRanges.h"
#include "cxaudio/s37/S37Record.h"

#include <cstdint>

namespace cxaudio {

// Logs when it is so.
bool ShouldSplitRecord(std::uint32_t options, const IgnoreRanges& ranges, const S37Record& record);

} // namespace cxaudio
