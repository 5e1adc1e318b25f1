#pragma once

// A whole SFS image as a flash holds it, from a few choices: for the command-line tool and for
// benchmarks.

#include "tools/sfs-image/SfsImageBuilder.h"

#include <cstdint>

struct SfsImageOptions {
    SfsLayout layout = SfsLayout::Reno;
    std::uint32_t version = 0x30000;
    // 1 or 2; each has a header.
    std::uint16_t partitions = 1;
    std::uint16_t partitionBlocks = 64;
    std::uint16_t filesPerPartition = 4;
    std::uint16_t fileBlocks = 2;
    std::uint16_t protectedFiles = 1;
    // Only the first partition, with its padding's first block; from version 3.0.
    bool partial = false;
    // The image's size in blocks; 0 for just what it holds.
    std::uint16_t blocks = 0;
};

// Per partition: a ROM bootloader (Hudson), UART and I2C bootloaders (first partition), IMAGE,
// CHUNK, ENCAPSULATION with the files, and PADDING up to the partition's end. Then the protected
// files and the END block, and erased blocks up to the size. Below version 3.0: one partition
// without padding, and no protected files. Throws std::invalid_argument for choices that do not
// make an image.
SfsBuiltImage buildStandardSfsImage(const SfsImageOptions& options);
