#pragma once

// Writes SFS image files for tests, benchmarks and demos: one or two headers in the Reno or the
// Hudson layout, then structures placed one after the other from block 2, and erased blocks
// (0xFF) up to the image's size. It keeps where it put each structure, in the terms of the image
// information a reader builds, so that a test compares the two. Plain C++: the Windows build's
// tests use it too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

enum class SfsLayout { Reno, Hudson };
enum class SfsBootloader { Rom, Uart, I2c };

// A structure's first block and its number of blocks; a count of 0 where there is none.
struct SfsPlacement {
    std::uint16_t first = 0;
    std::uint16_t count = 0;
};

// The structures described in one partition's record.
struct SfsPartitionPlacements {
    SfsPlacement romBootloader;
    SfsPlacement image;
    SfsPlacement chunk;
    SfsPlacement uartBootloader;
    SfsPlacement i2cBootloader;
    SfsPlacement encapsulation;
    SfsPlacement padding;
    SfsPlacement end;
    // The unprotected files after the partition's ENCAPSULATION.
    std::uint32_t fileCount = 0;
};

struct SfsBuiltImage {
    std::vector<std::uint8_t> bytes;
    std::array<SfsPartitionPlacements, 2> partitions;
    std::uint16_t firstProtectedBlock = 0;
    std::uint16_t protectedBlocks = 0;
    std::uint32_t protectedFileCount = 0;
};

class SfsImageBuilder {
public:
    static constexpr std::size_t blockSize = 4096;
    static constexpr std::uint16_t maxBlocks = 4096;
    static constexpr std::size_t headerSize = 64;

    SfsImageBuilder(SfsLayout layout, std::uint32_t version);

    // Block 1 holds the second partition's header instead of being erased.
    SfsImageBuilder& addSecondHeader();
    // The file system's size that the headers give; by default the image's own (a full image).
    SfsImageBuilder& setSfsSize(std::uint16_t blocks);
    // The headers' partitioned area; erased unless set.
    SfsImageBuilder& setPartitionedArea(std::uint16_t first, std::uint16_t last);

    // Structures, each at the next free block. A UART or I2C bootloader is named by the header
    // of its partition. Blocks after a structure's first start like an END block, so that a
    // reader that does not step over the structure finds a wrong one.
    SfsImageBuilder& addBootloader(SfsBootloader kind, std::uint16_t blocks);
    SfsImageBuilder& addImage(std::uint16_t blocks);
    SfsImageBuilder& addChunk(std::uint16_t blocks);
    // One block whose length covers the structures that follow it; files are counted from here.
    SfsImageBuilder& addEncapsulation(std::uint16_t length);
    // A FILE ID is four characters from ' ' to '_'.
    SfsImageBuilder& addFile(std::string_view id, std::uint16_t blocks);
    // A file after the padding that closes the image's partitions.
    SfsImageBuilder& addProtectedFile(std::string_view id, std::uint16_t blocks);
    // Closes the first partition: the structures after it are described in the second's record.
    SfsImageBuilder& addPadding(std::uint16_t blocks);
    // The same, with only the padding's first block in the image, as a partial image has it.
    SfsImageBuilder& addPaddingHead(std::uint16_t blocks);
    SfsImageBuilder& addEnd();
    // The second partition is not in the image: on the flash it is the first one moved by
    // `blocks`, with its files. Its END stays as placed.
    SfsImageBuilder& placeSecondPartitionAt(std::uint16_t blocks);

    // Faults: a block with any tag and length field, described nowhere, followed by `blocks` - 1
    // blocks of content.
    SfsImageBuilder& addRaw(std::string_view tag, std::uint16_t length, std::uint16_t blocks);

    // The image of `blocks` blocks (what was placed beyond is cut off).
    SfsBuiltImage build(std::uint16_t blocks) const;

    // The next free block.
    std::uint16_t cursor() const { return cursor_; }

    // A FILE ID packed as the FILE block's word at offset 8 holds it.
    static std::uint32_t packedFileId(std::string_view id);

private:
    struct Structure {
        std::uint32_t tag = 0;
        std::uint16_t first = 0;
        std::uint16_t length = 0;
        // Blocks written from `first`.
        std::uint16_t blocks = 0;
        std::uint32_t fileId = 0;
    };

    SfsPlacement place(std::uint32_t tag, std::uint16_t length, std::uint16_t blocks,
                       std::uint32_t fileId = 0);
    SfsPartitionPlacements& current() { return placements_.partitions[currentPartition_]; }
    void writeHeader(std::vector<std::uint8_t>& bytes, std::size_t partition,
                     std::uint16_t sfsSize) const;
    void describeMovedPartition(SfsBuiltImage& image) const;

    const SfsLayout layout_;
    const std::uint32_t version_;
    std::size_t headerCount_ = 1;
    int sfsSize_ = -1;
    std::uint16_t areaFirst_ = 0xFFFF;
    std::uint16_t areaLast_ = 0xFFFF;
    std::uint16_t cursor_ = 2;
    std::size_t currentPartition_ = 0;
    int secondPartitionOffset_ = -1;
    std::vector<Structure> structures_;
    SfsBuiltImage placements_;
};
