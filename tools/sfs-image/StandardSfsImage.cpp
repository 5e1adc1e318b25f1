/*
 * Turns a set of options into a fixed sequence of SfsImageBuilder calls. The options are checked
 * first, since the later steps narrow block numbers to 16 bits without looking again. From version
 * 3.0 each partition is filled and then padded to its end, which also moves the builder on to the
 * next partition's record; older versions get the bare content of one partition. The END block
 * comes last, and the cursor behind it gives the smallest size the image can have.
 */
#include "tools/sfs-image/StandardSfsImage.h"

#include <stdexcept>
#include <string>

namespace {

constexpr std::uint32_t partitionedVersion = 0x30000;
constexpr std::uint16_t firstPartitionBlock = 2;
constexpr std::uint16_t imageBlocks = 4;
constexpr std::uint16_t chunkBlocks = 2;
constexpr std::uint16_t bootloaderBlocks = 2;

// Three digits keep the ID at the four characters that fit a FILE block. Index 0 gives 100 and
// index 899 gives 999; index 900 starts again at 100, so IDs repeat from there.
std::string fileId(char kind, unsigned index) {
    std::string id(1, kind);
    id += std::to_string(100 + index % 900);
    return id;
}

void addPartitionContent(SfsImageBuilder& builder, const SfsImageOptions& options,
                         std::uint16_t partition) {
    if (options.layout == SfsLayout::Hudson)
        builder.addBootloader(SfsBootloader::Rom, 1);
    if (partition == 0) {
        builder.addBootloader(SfsBootloader::Uart, bootloaderBlocks)
            .addBootloader(SfsBootloader::I2c, bootloaderBlocks);
    }
    builder.addImage(imageBlocks)
        .addChunk(chunkBlocks)
        .addEncapsulation(
            static_cast<std::uint16_t>(1 + options.filesPerPartition * options.fileBlocks));
    for (unsigned file = 0; file < options.filesPerPartition; ++file)
        builder.addFile(fileId('F', file), options.fileBlocks);
}

// Pads the partition up to its end; only the padding's first block in a partial image.
void closePartition(SfsImageBuilder& builder, const SfsImageOptions& options,
                    std::uint16_t partition) {
    // The first block after the partition. With 64 blocks the first partition ends before block
    // 66; default Reno content leaves the cursor at 21, so the padding is 45 blocks. checkFits
    // makes sure this is at least 1.
    const int end = firstPartitionBlock + (partition + 1) * options.partitionBlocks;
    const auto padding = static_cast<std::uint16_t>(end - builder.cursor());
    if (options.partial)
        builder.addPaddingHead(padding);
    else
        builder.addPadding(padding);
}

void addPartitions(SfsImageBuilder& builder, const SfsImageOptions& options) {
    if (options.partitions == 2)
        builder.addSecondHeader();
    // The last block is inclusive: one partition of 64 blocks covers 2 to 65.
    builder.setPartitionedArea(
        firstPartitionBlock,
        static_cast<std::uint16_t>(firstPartitionBlock +
                                   options.partitions * options.partitionBlocks - 1));
    // A partial image gets only the first partition's content; a second one is merely described,
    // further down, as a moved copy.
    const std::uint16_t placed = options.partial ? 1 : options.partitions;
    for (std::uint16_t partition = 0; partition < placed; ++partition) {
        addPartitionContent(builder, options, partition);
        closePartition(builder, options, partition);
    }
    for (unsigned file = 0; file < options.protectedFiles; ++file)
        builder.addProtectedFile(fileId('P', file), options.fileBlocks);
    if (options.partial) {
        if (options.partitions == 2)
            builder.placeSecondPartitionAt(options.partitionBlocks);
        // The file system holds all partitions, the protected files and the END block.
        builder.setSfsSize(static_cast<std::uint16_t>(
            firstPartitionBlock + options.partitions * options.partitionBlocks +
            options.protectedFiles * options.fileBlocks + 1));
    }
}

// The most blocks a partition's content takes, the padding left out.
std::uint32_t contentBlocks(const SfsImageOptions& options) {
    // An upper bound for either layout and partition, so it includes the ROM bootloader that Reno
    // lacks and the UART and I2C ones that a second partition lacks. The defaults give 20, of
    // which Reno places 19.
    return 1 + 2 * bootloaderBlocks + imageBlocks + chunkBlocks + 1 +
           std::uint32_t{options.filesPerPartition} * options.fileBlocks;
}

// Everything is counted in 32 bits before any block number is placed in 16.
void checkFits(const SfsImageOptions& options) {
    if (options.partitions < 1 || options.partitions > 2)
        throw std::invalid_argument("an image has 1 or 2 partitions");
    const std::uint32_t protectedBlocks =
        std::uint32_t{options.protectedFiles} * options.fileBlocks;
    const bool partitioned = options.version >= partitionedVersion;
    // Equality is refused too, because the padding needs at least one block.
    if (partitioned && contentBlocks(options) >= options.partitionBlocks)
        throw std::invalid_argument("the partition content does not fit its blocks");
    // The final 1 is the END block: the defaults need 2 + 64 + 2 + 1 = 69. A partial image is
    // measured by its whole file system, not by the fewer blocks it stores.
    const std::uint32_t needed = partitioned ? firstPartitionBlock +
                                                   options.partitions * options.partitionBlocks +
                                                   protectedBlocks + 1
                                             : firstPartitionBlock + contentBlocks(options) + 1;
    if (needed > SfsImageBuilder::maxBlocks)
        throw std::invalid_argument("an image holds at most 4096 blocks");
    if (!partitioned && (options.partial || options.partitions != 1))
        throw std::invalid_argument("below version 3.0 an image has one whole partition");
}

} // namespace

SfsBuiltImage buildStandardSfsImage(const SfsImageOptions& options) {
    checkFits(options);
    SfsImageBuilder builder(options.layout, options.version);
    if (options.version >= partitionedVersion) {
        addPartitions(builder, options);
    } else {
        addPartitionContent(builder, options, 0);
    }
    builder.addEnd();
    // The cursor is one past the END block and so equals the number of blocks needed. A larger
    // request is filled up with erased blocks, and 0 takes exactly this number.
    if (options.blocks != 0 && options.blocks < builder.cursor())
        throw std::invalid_argument("the image needs " + std::to_string(builder.cursor()) +
                                    " blocks");
    return builder.build(options.blocks != 0 ? options.blocks : builder.cursor());
}
