#pragma once

// What a scan of an SFS image found: its kind and version, and for each partition where its
// structures start and how many blocks they take, as the flash upgrade plans from it.

#include "cxaudio/sfs/SfsFormat.h"

#include <cstddef>
#include <cstdint>

namespace cxaudio {

// A structure's first block and its number of blocks; a count of 0 where there is none.
struct SfsExtent {
    std::uint16_t first = 0;
    std::uint16_t count = 0;

    bool operator==(const SfsExtent&) const = default;
};

struct SfsPartitionRecord {
    // The start of the partition's header block.
    std::uint8_t header[sfsHeaderSize] = {};
    SfsExtent romBootloader;
    SfsExtent image;
    SfsExtent chunk;
    SfsExtent uartBootloader;
    SfsExtent i2cBootloader;
    SfsExtent encapsulation;
    SfsExtent padding;
    SfsExtent end;
    // Those after the partition's ENCAPSULATION block, protected ones not included.
    std::uint32_t fileCount = 0;
};

enum SfsImageFlag : std::uint32_t {
    // Smaller than its file system, without partitions.
    SfsImageComplete = 0x1,
    // Smaller than its file system, partitioned: the partitions' padding is left out.
    SfsImagePartial = 0x2,
    // As large as its file system.
    SfsImageFull = 0x4,
    SfsImageHudson = 0x8,
    SfsImageReno = 0x10,
};

struct SfsImageInfo {
    std::uint32_t flags = 0;
    std::uint32_t version = 0;
    // Old images have headers but no partitions to plan for.
    std::uint32_t partitionCount = 0;
    std::uint32_t headerCount = 0;
    std::uint16_t partitionSize = 0;
    // In blocks, as the first header gives it.
    std::uint16_t sfsSize = 0;
    SfsPartitionRecord partitions[2];
    std::uint8_t reserved220[28] = {};
    // Files past the partitions, which an upgrade leaves as the flash holds them.
    std::uint16_t firstProtectedBlock = 0;
    std::uint16_t protectedBlocks = 0;
    std::uint32_t protectedFileCount = 0;
};

static_assert(sizeof(SfsExtent) == 4);
static_assert(sizeof(SfsPartitionRecord) == 100);
static_assert(offsetof(SfsPartitionRecord, romBootloader) == 64);
static_assert(offsetof(SfsPartitionRecord, image) == 68);
static_assert(offsetof(SfsPartitionRecord, chunk) == 72);
static_assert(offsetof(SfsPartitionRecord, uartBootloader) == 76);
static_assert(offsetof(SfsPartitionRecord, i2cBootloader) == 80);
static_assert(offsetof(SfsPartitionRecord, encapsulation) == 84);
static_assert(offsetof(SfsPartitionRecord, padding) == 88);
static_assert(offsetof(SfsPartitionRecord, end) == 92);
static_assert(offsetof(SfsPartitionRecord, fileCount) == 96);
static_assert(sizeof(SfsImageInfo) == 256);
static_assert(offsetof(SfsImageInfo, partitionCount) == 8);
static_assert(offsetof(SfsImageInfo, partitionSize) == 16);
static_assert(offsetof(SfsImageInfo, sfsSize) == 18);
static_assert(offsetof(SfsImageInfo, partitions) == 20);
static_assert(offsetof(SfsImageInfo, partitions) + sizeof(SfsPartitionRecord) == 120);
static_assert(offsetof(SfsImageInfo, reserved220) == 220);
static_assert(offsetof(SfsImageInfo, firstProtectedBlock) == 248);
static_assert(offsetof(SfsImageInfo, protectedBlocks) == 250);
static_assert(offsetof(SfsImageInfo, protectedFileCount) == 252);

} // namespace cxaudio
