#pragma once

// One pass over an open SFS image, block by block through one buffer: the headers in blocks 0
// and 1, then every structure from block 2 to the end, written into the image information.

#include "cxaudio/sfs/SfsHeaderInfo.h"
#include "cxaudio/sfs/SfsImageInfo.h"

#include <cstdint>
#include <cstdio>
#include <span>

namespace cxaudio {

class SfsImageScan {
public:
    using Block = std::span<std::uint8_t, sfsBlockSize>;

    // `blockCount` is at most sfsMaxBlocks.
    SfsImageScan(std::FILE* file, std::uint32_t blockCount, Block buffer, SfsImageInfo& info);

    // StatusOk, or the status of the first failure.
    std::int32_t Run();

private:
    std::span<const std::uint8_t, sfsBlockSize> bytes() const { return block_; }
    std::int32_t readBlock(std::uint32_t block);
    std::int32_t readHeaders();
    std::int32_t describeImage();
    std::int32_t describePartitions();
    std::int32_t walkBlocks();

    void recordBlock(std::uint32_t tag, std::uint16_t position, std::uint16_t length);
    void recordUnexpectedHeader(std::uint16_t length);
    void recordFile(std::uint16_t position, std::uint16_t length);
    void recordProtectedFile(std::uint16_t position, std::uint16_t length);
    void recordBoot(std::uint16_t position, std::uint16_t length);
    void recordPadding(std::uint16_t position, std::uint16_t length);
    void logFileId();
    bool isFull() const;
    bool isPartial() const;
    // From version 3.0, FILEs after the padding that closes the image's partitions.
    bool filesAreProtected() const;
    SfsPartitionRecord& current() { return info_.partitions[currentPartition_]; }
    // An image with two headers that is not full carries one partition: the other is the same,
    // moved by the partition size.
    void deriveSecondPartition();

    std::FILE* const file_;
    const std::uint32_t blockCount_;
    const Block block_;
    SfsImageInfo& info_;
    SfsHeaderInfo header_;
    std::size_t currentPartition_ = 0;
};

} // namespace cxaudio
