#pragma once

// SFS image files: their size, their blocks, and the scan that condenses an image into the
// information record the flash upgrade plans from.

#include "cxaudio/sfs/SfsImageInfo.h"
#include "platform/WindowsTypes.h"

#include <cstdint>
#include <cstdio>

namespace cxaudio {

// The size of a file in bytes; 0 when it cannot be opened.
std::uint64_t GetFileSize(const WCHAR* path);

// Reads block `block` (0 to 4095) of an open image into a buffer of at least sfsBlockSize
// bytes: StatusOk, 12 for bad arguments, 27 when the block cannot be read whole.
std::int32_t ReadImageFileBlock(std::FILE* file, std::uint32_t block, std::uint8_t* buffer,
                                std::uint32_t bufferSize);

// Scans the image at `path`. The record, when given, receives what was found even on failure.
// 31 for a size that is no image (empty or missing, not whole blocks, more than 4096 blocks),
// 26 when it cannot be opened, 27 when a block cannot be read, 48 for a header or a structure
// that does not fit the image, 29 when it cannot be closed.
std::int32_t HandleImageFile(const WCHAR* path, SfsImageInfo* info);

} // namespace cxaudio
