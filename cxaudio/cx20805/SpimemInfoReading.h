#pragma once

// What the SFS headers in blocks 0 and 1 of a CX20805's flash say about its file system.

#include "cxaudio/core/SpimemInfoRecord.h"
#include "cxaudio/cx20805/CxSpiMemory.h"

#include <cstdint>

namespace cxaudio {

// Reads the headers through `spi` and closes its tunnel: StatusOk with `info` filled, 51 when
// neither block holds a valid header, 48 when the valid one has neither layout, or the failure of
// a read. `flashSize` (bytes, -1 when unknown) keeps reads inside the flash.
std::int32_t ReadSpimemInfo(CxSpiMemory& spi, std::int32_t flashSize, SpimemInfoRecord& info);

// The record's fields, a line each.
void LogSpimemInfo(const SpimemInfoRecord& info);

} // namespace cxaudio
