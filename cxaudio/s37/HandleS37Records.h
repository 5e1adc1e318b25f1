#pragma once

// Reads an S37 file into chunks of consecutive addresses, each line checked as ApplyPatch checks
// it, for a patch written through register access.

#include "cxaudio/s37/S37ChunkBuffer.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

// `chunks` must be allocated. 26 when the file cannot be opened, 27 when it cannot be read, 30
// for an invalid line or for data that do not fit the chunk buffer, 29 when it cannot be closed.
std::int32_t HandleS37Records(const WCHAR* path, S37ChunkBuffer& chunks);

} // namespace cxaudio
