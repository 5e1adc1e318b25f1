// Images built with the image builder, scanned, and the record compared with what was built.

#include "cxaudio/core/StatusCode.h"
#include "cxaudio/sfs/SfsImageFile.h"
#include "testsupport/files/TemporaryFile.h"
#include "tools/sfs-image/SfsImageBuilder.h"
#include "tools/sfs-image/StandardSfsImage.h"

#include <algorithm>
#include <functional>

using namespace cxaudio;

namespace {

// One row of the test's table. The numbers are written out by hand, so they check the builder as
// well as the scanner. Block positions have no column, as they come from what the builder reports.
// The image is given as a function, so it is built only when its row's turn comes.
struct RoundTrip {
    const char* name;
    std::function<SfsBuiltImage()> build;
    std::uint32_t flags;
    std::uint32_t version;
    std::uint32_t headerCount;
    std::uint32_t partitionCount;
    std::uint16_t partitionSize;
    std::uint16_t sfsSize;
};

// Pairs a scanned extent with the placement it has to equal. The two sit in different types, so
// each side needs its own member pointer, and one loop can then compare them all.
struct ExtentField {
    const char* name;
    SfsExtent SfsPartitionRecord::*scanned;
    SfsPlacement SfsPartitionPlacements::*built;
};

// An extent that has no row here is not compared by any test in this file.
const ExtentField extentFields[] = {
    {"ROM bootloader", &SfsPartitionRecord::romBootloader, &SfsPartitionPlacements::romBootloader},
    {"IMAGE", &SfsPartitionRecord::image, &SfsPartitionPlacements::image},
    {"CHUNK", &SfsPartitionRecord::chunk, &SfsPartitionPlacements::chunk},
    {"UART bootloader", &SfsPartitionRecord::uartBootloader,
     &SfsPartitionPlacements::uartBootloader},
    {"I2C bootloader", &SfsPartitionRecord::i2cBootloader, &SfsPartitionPlacements::i2cBootloader},
    {"ENCAPSULATION", &SfsPartitionRecord::encapsulation, &SfsPartitionPlacements::encapsulation},
    {"PADDING", &SfsPartitionRecord::padding, &SfsPartitionPlacements::padding},
    {"END", &SfsPartitionRecord::end, &SfsPartitionPlacements::end},
};

// Compares start and length of each extent in the table. The file count is no extent and is
// compared by itself.
void expectPartition(const SfsPartitionRecord& scanned, const SfsPartitionPlacements& built) {
    for (const ExtentField& field : extentFields) {
        SCOPED_TRACE(field.name);
        EXPECT_EQ((scanned.*field.scanned).first, (built.*field.built).first);
        EXPECT_EQ((scanned.*field.scanned).count, (built.*field.built).count);
    }
    EXPECT_EQ(scanned.fileCount, built.fileCount);
}

// The header blocks' starts, as the image holds them; nothing where block 1 is no header.
void expectHeaders(const SfsImageInfo& info, const SfsBuiltImage& built) {
    // Both slots are visited whatever the header count, so that a stray copy in an unused slot
    // shows up as well.
    for (std::size_t partition = 0; partition < 2; ++partition) {
        const std::uint8_t* scanned = info.partitions[partition].header;
        if (partition < info.headerCount) {
            // Header n starts at byte n * sfsBlockSize, but only its first sfsHeaderSize bytes are
            // kept in the record and compared.
            EXPECT_TRUE(std::equal(scanned, scanned + sfsHeaderSize,
                                   built.bytes.begin() + partition * sfsBlockSize));
        } else {
            EXPECT_TRUE(std::all_of(scanned, scanned + sfsHeaderSize,
                                    [](std::uint8_t byte) { return byte == 0; }));
        }
    }
}

// Two 30-block partitions in blocks 2 to 61, each with its own ROM bootloader.
SfsBuiltImage hudsonFullTwoPartitions() {
    SfsImageBuilder builder(SfsLayout::Hudson, 0x30100);
    // The second header takes block 1. The structures follow from block 2, which is why the
    // partitioned area starts there.
    builder.addSecondHeader()
        .setPartitionedArea(2, 61)
        .addBootloader(SfsBootloader::Rom, 1)
        .addBootloader(SfsBootloader::Uart, 1)
        .addBootloader(SfsBootloader::I2c, 2)
        .addImage(2)
        .addChunk(1)
        .addEncapsulation(4)
        .addFile("HU01", 2)
        .addFile("HU02", 1);
    // The padding's length depends on the cursor after the blocks above. An ENCAPSULATION moves
    // the cursor by its own block only, and its length of 4 counts that block and the three file
    // blocks in it. The cursor is therefore at 13, and 32 - 13 = 19 blocks fill the first
    // partition up to block 31.
    builder.addPadding(static_cast<std::uint16_t>(32 - builder.cursor()))
        .addBootloader(SfsBootloader::Rom, 1)
        .addImage(2)
        .addChunk(1)
        .addFile("BEFO", 1)
        .addEncapsulation(2)
        .addFile("HU11", 1);
    // The second partition has used blocks 32 to 38, so 62 - 39 = 23 blocks of padding end it at
    // block 61. PR01 has to start behind the partitioned area to count as protected.
    builder.addPadding(static_cast<std::uint16_t>(62 - builder.cursor()))
        .addProtectedFile("PR01", 3)
        .addEnd();
    // PR01 takes blocks 62 to 64 and END block 65, which leaves four blocks after END. With no
    // size set, the file system is as large as the image: 70 blocks.
    return builder.build(70);
}

// One 40-block partition in blocks 2 to 41, two protected files after it.
SfsBuiltImage renoFullOnePartition() {
    SfsImageBuilder builder(SfsLayout::Reno, 0x30000);
    builder.setPartitionedArea(2, 41)
        .addBootloader(SfsBootloader::Uart, 2)
        .addBootloader(SfsBootloader::I2c, 1)
        .addImage(3)
        .addChunk(2)
        .addEncapsulation(4)
        .addFile("AB01", 2)
        .addFile("XY_Z", 1);
    // The cursor is at 14 here, so the padding takes 28 blocks and the protected files start at
    // block 42.
    builder.addPadding(static_cast<std::uint16_t>(42 - builder.cursor()))
        .addProtectedFile("P001", 2)
        .addProtectedFile("P002", 3)
        .addEnd();
    // END is at block 47. With its own block and three more the image has the 51 blocks that the
    // table expects.
    return builder.build(static_cast<std::uint16_t>(builder.cursor() + 3));
}

// The first of two 20-block partitions, its padding's first block only; on the flash the
// second follows 20 blocks later.
SfsBuiltImage renoPartialTwoHeaders() {
    SfsImageBuilder builder(SfsLayout::Reno, 0x30000);
    // The size has to be set, because the image is shorter than the file system it describes. On
    // the flash the partitions end at block 41, the protected files take 42 to 44 and END takes
    // 45, which makes 46 blocks.
    builder.addSecondHeader()
        .setPartitionedArea(2, 41)
        .setSfsSize(46)
        .addBootloader(SfsBootloader::Uart, 1)
        .addImage(4)
        .addChunk(2)
        .addEncapsulation(3)
        .addFile("RP01", 1)
        .addFile("RP02", 1);
    // The padding's length is 22 - 12 = 10 blocks, but only one is stored. The protected files
    // therefore follow at image block 13, not at 22.
    builder.addPaddingHead(static_cast<std::uint16_t>(22 - builder.cursor()))
        .addProtectedFile("PR01", 2)
        .addProtectedFile("PR02", 1)
        .addEnd()
        .placeSecondPartitionAt(20);
    // The image ends with END: 17 blocks for a file system of 46.
    return builder.build(builder.cursor());
}

// A 30-block partition in blocks 2 to 31, of whose padding only the first block is stored. The
// file system has 40 blocks, the image 15.
SfsBuiltImage hudsonPartialOneHeader() {
    SfsImageBuilder builder(SfsLayout::Hudson, 0x40000);
    builder.setPartitionedArea(2, 31)
        .setSfsSize(40)
        .addBootloader(SfsBootloader::Rom, 2)
        .addImage(3)
        .addEncapsulation(2)
        .addFile("HP01", 1);
    // The cursor is at 9, so the padding's length is 23 blocks. The cursor moves on by the one
    // stored block, and PR01 starts at image block 10.
    builder.addPaddingHead(static_cast<std::uint16_t>(32 - builder.cursor()))
        .addProtectedFile("PR01", 4)
        .addEnd();
    return builder.build(builder.cursor());
}

// Below version 3.0 nothing is protected: a file after a padding counts in the second record.
SfsBuiltImage renoCompleteVersion2() {
    // No partitioned area is set, so the table expects 0 partitions and the whole file system, 64
    // blocks, as the partition size. The image has only 20 blocks, ending with END at block 19,
    // and is expected to be flagged complete, not partial.
    return SfsImageBuilder(SfsLayout::Reno, 0x20000)
        .setSfsSize(64)
        .addBootloader(SfsBootloader::I2c, 2)
        .addImage(5)
        .addChunk(3)
        .addEncapsulation(3)
        .addFile("V201", 2)
        .addPadding(3)
        .addFile("V202", 1)
        .addEnd()
        .build(20);
}

// 0x2FFFF is the last version below 3.0. OUTS lies before the ENCAPSULATION and the other two
// files inside it, whose length of 3 is its own block and theirs. END is at block 9, and two
// blocks follow it.
SfsBuiltImage hudsonFullVersion2() {
    return SfsImageBuilder(SfsLayout::Hudson, 0x2FFFF)
        .addBootloader(SfsBootloader::Uart, 1)
        .addBootloader(SfsBootloader::Rom, 2)
        .addFile("OUTS", 1)
        .addEncapsulation(3)
        .addFile("IN01", 1)
        .addFile("IN02", 1)
        .addEnd()
        .build(12);
}

// As make-sfs-image writes them.
SfsBuiltImage standardPartialTwoPartitions() {
    // The version 0x30000 and the 64-block partitions that the table expects come from the
    // options' defaults, so a change of those defaults shows up here.
    return buildStandardSfsImage({.layout = SfsLayout::Hudson, .partitions = 2, .partial = true});
}

// The largest size the scanner takes. Two headers and two partitions of 2040 blocks make 4082
// blocks, and the remaining 14 have room for the protected files and END. Layout and version are
// the defaults.
SfsBuiltImage largestImage() {
    return buildStandardSfsImage({.partitions = 2,
                                  .partitionBlocks = 2040,
                                  .filesPerPartition = 2000,
                                  .fileBlocks = 1,
                                  .protectedFiles = 4,
                                  .blocks = SfsImageBuilder::maxBlocks});
}

TEST(SfsImageRoundTrip, TheRecordDescribesWhatWasBuilt) {
    constexpr std::uint32_t reno = SfsImageReno;
    constexpr std::uint32_t hudson = SfsImageHudson;
    // The last four columns are headers, partitions, partition size and file system size. A
    // partition size follows from the area: blocks 2 to 41 make 40 for one partition or 20 for
    // each of two.
    const RoundTrip cases[] = {
        {"Reno, full, one partition", renoFullOnePartition, SfsImageFull | reno, 0x30000, 1, 1, 40,
         51},
        {"Hudson, full, two partitions", hudsonFullTwoPartitions, SfsImageFull | hudson, 0x30100, 2,
         2, 30, 70},
        {"Reno, partial, two headers", renoPartialTwoHeaders, SfsImagePartial | reno, 0x30000, 2, 2,
         20, 46},
        {"Hudson, partial, one header", hudsonPartialOneHeader, SfsImagePartial | hudson, 0x40000,
         1, 1, 30, 40},
        {"Reno, complete, version 2", renoCompleteVersion2, SfsImageComplete | reno, 0x20000, 1, 0,
         64, 64},
        {"Hudson, full, version 2", hudsonFullVersion2, SfsImageFull | hudson, 0x2FFFF, 1, 0, 12,
         12},
        {"standard, Hudson, partial, two partitions", standardPartialTwoPartitions,
         SfsImagePartial | hudson, 0x30000, 2, 2, 64, 133},
        {"standard, Reno, 4096 blocks", largestImage, SfsImageFull | reno, 0x30000, 2, 2, 2040,
         4096},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        const SfsBuiltImage built = c.build();
        // The file is removed when this object goes, so it has to stay in scope during the scan.
        const TemporaryFile file(built.bytes);
        SfsImageInfo info;
        // A failed scan ends the whole test, as the comparisons below would say nothing about a
        // record that was not filled.
        ASSERT_EQ(HandleImageFile(file.widePath(), &info), StatusOk);
        EXPECT_EQ(info.flags, c.flags);
        EXPECT_EQ(info.version, c.version);
        EXPECT_EQ(info.headerCount, c.headerCount);
        EXPECT_EQ(info.partitionCount, c.partitionCount);
        EXPECT_EQ(info.partitionSize, c.partitionSize);
        EXPECT_EQ(info.sfsSize, c.sfsSize);
        expectHeaders(info, built);
        // Both partitions are compared in every case. Where there is only one, the second record
        // has to equal the builder's placements for the unused partition.
        for (std::size_t partition = 0; partition < 2; ++partition) {
            SCOPED_TRACE(partition);
            expectPartition(info.partitions[partition], built.partitions[partition]);
        }
        // Protected files belong to neither partition, so their figures are kept once for the
        // image.
        EXPECT_EQ(info.firstProtectedBlock, built.firstProtectedBlock);
        EXPECT_EQ(info.protectedBlocks, built.protectedBlocks);
        EXPECT_EQ(info.protectedFileCount, built.protectedFileCount);
    }
}

} // namespace
