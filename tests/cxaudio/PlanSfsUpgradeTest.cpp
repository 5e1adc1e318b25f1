/*
 * Feeds hand-built image and flash records to PlanSfsUpgrade and compares the plan it fills in,
 * without a device or a file. Image and Flash make a well-formed pair, the With... helpers move
 * one value in a copy of an image, and Primary and Secondary spell out the expected copies. One
 * parameterized suite covers accepted pairs and compares type, commands, copies, total and the
 * partition-chosen flag. A second covers pairs that must be refused with the plan left alone. The
 * plain tests at the end cover an END block in record 1, null records and a null plan.
 */
#include "cxaudio/sfs/PlanSfsUpgrade.h"
#include "cxaudio/core/StatusCode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace cxaudio;

namespace {

constexpr std::uint32_t W = sfsUpgradeWrite;
constexpr std::uint32_t V = sfsUpgradeVerify;
constexpr std::uint32_t partitioned = sfsPartitionedVersion;
constexpr std::uint32_t unpartitioned = 0x20000;

// The image of the tables: ENCAPSULATION at 10 in partition 0 and 50 in partition 1, PADDING at
// 40, END at 90, partitions of 40 blocks, 3 protected blocks.
constexpr std::uint16_t enc0 = 10;
constexpr std::uint16_t enc1 = 50;
constexpr std::uint16_t pad = 40;
constexpr std::uint16_t end = 90;
constexpr std::uint16_t partitionSize = 40;
constexpr std::uint16_t protectedBlocks = 3;
// Counts both ends: blocks 10 to 40 are 40 - 10 + 1 = 31 blocks, so the padding block is copied
// too. Moved to block 50, the same run ends at 80.
constexpr std::uint16_t encapsulated = pad - enc0 + 1;

SfsImageInfo Image(std::uint32_t version, std::uint32_t headers) {
    SfsImageInfo image;
    image.version = version;
    image.headerCount = headers;
    // A version below the partitioned one reports no partitions, however many headers it has:
    // Image(unpartitioned, 1) has one header and a partition count of 0.
    image.partitionCount = version < partitioned ? 0 : headers;
    image.partitionSize = partitionSize;
    image.protectedBlocks = protectedBlocks;
    image.partitions[0].encapsulation = {enc0, 1};
    // Filled for one header as well, so the one-partition cases also show that block 50 stays out
    // of their copies.
    image.partitions[1].encapsulation = {enc1, 1};
    image.partitions[0].padding = {pad, 1};
    image.partitions[0].end = {end, 1};
    return image;
}

// The partition count is taken as given, unlike in Image, so an unpartitioned version can be
// paired with two partitions. The default size matches the image's; with two partitions on both
// sides, another size turns type 9 into type 10.
SpimemInfoRecord Flash(std::uint32_t version, std::uint32_t partitions,
                       std::uint32_t activePartition = 0,
                       std::uint16_t flashPartitionSize = partitionSize) {
    SpimemInfoRecord flash;
    flash.version = version;
    flash.partitionCount = partitions;
    flash.partitionSize = flashPartitionSize;
    flash.activePartition = activePartition;
    return flash;
}

// The last extent stays empty. Whole operations are compared, so a plan that also filled the
// second destination would fail.
SfsCopyOperation Primary(std::uint16_t source, std::uint16_t count, std::uint16_t destination) {
    return {{source, count}, {destination, count}, {}};
}

// Source and destination are given apart because the second partition is filled from the first
// one's blocks: 31 blocks from 10 go to 50.
SfsCopyOperation Secondary(std::uint16_t source, std::uint16_t count, std::uint16_t destination) {
    return {{source, count}, {}, {destination, count}};
}

struct PlanCase {
    // Becomes part of the test's name, where GoogleTest accepts letters, digits and underscores
    // and wants no duplicates.
    const char* name;
    std::uint32_t flags;
    SfsImageInfo image;
    SpimemInfoRecord flash;
    std::int32_t type;
    std::vector<std::int32_t> commands;
    std::vector<SfsCopyOperation> copies;
    // The sum of the copies' counts, doubled when both flags are given: one partition has 41 + 1 =
    // 42 blocks, and 84 with W | V. The two cases with empty copies still expect 1 + 31 = 32.
    std::uint16_t total;
    bool partitionChosen;
};

// 40 * 1 + 3 + 2 = 45, so END moves from block 90 of the image to block 45 of the flash.
const std::uint16_t endDestination = partitionSize * 1 + protectedBlocks + 2;
// Uses the image's partition size, not the flash's: PartitionSizesDifferBothWritten gives the
// flash 48 and still expects 40 * 2 + 3 + 2 = 85, where 48 would give 101.
const std::uint16_t endDestinationOfTwo = partitionSize * 2 + protectedBlocks + 2;

// A step that was not asked for keeps its place in the command list as 0, so a list for
// verification alone still has four entries. With two partitions on both sides and equal sizes,
// writing goes to the partition that is not active, and verification alone looks at the active
// one. No flags, or an active partition of 2, gives empty lists but still StatusOk and type 9.
const PlanCase planCases[] = {
    {"WholeImageWritten",
     W,
     Image(unpartitioned, 1),
     Flash(unpartitioned, 1),
     1,
     {0x400, 0x220, 0, 0x300},
     {Primary(0, end + 1, 0)},
     end + 1,
     false},
    {"OnePartitionOnUnpartitionedFlash",
     W | V,
     Image(partitioned, 1),
     Flash(unpartitioned, 1),
     2,
     {0x400, 0x200, 0x100, 0x300},
     {Primary(0, pad + 1, 0), Primary(end, 1, endDestination)},
     2 * (pad + 2),
     false},
    {"OnePartitionVerifiedOnly",
     V,
     Image(partitioned, 1),
     Flash(partitioned, 1),
     5,
     {0, 0, 0x100, 0},
     {Primary(0, pad + 1, 0), Primary(end, 1, endDestination)},
     pad + 2,
     false},
    {"InactiveSecondPartitionWrittenAndVerified",
     W | V,
     Image(partitioned, 2),
     Flash(partitioned, 2, 0),
     9,
     {0x410, 0x210, 0x110, 0x310, 0x400},
     {Secondary(1, 1, 1), Secondary(enc0, encapsulated, enc1)},
     2 * (1 + encapsulated),
     true},
    {"InactiveFirstPartitionWrittenAndVerified",
     W | V,
     Image(partitioned, 2),
     Flash(partitioned, 2, 1),
     9,
     {0x400, 0x200, 0x100, 0x300, 0x410},
     {Primary(0, 1, 0), Primary(enc0, encapsulated, enc0)},
     2 * (1 + encapsulated),
     true},
    {"VerificationAloneComparesTheActiveFirst",
     V,
     Image(partitioned, 2),
     Flash(partitioned, 2, 0),
     9,
     {0, 0, 0x100, 0},
     {Primary(0, 1, 0), Primary(enc0, encapsulated, enc0)},
     1 + encapsulated,
     true},
    {"VerificationAloneComparesTheActiveSecond",
     V,
     Image(partitioned, 2),
     Flash(partitioned, 2, 1),
     9,
     {0, 0, 0x110, 0},
     {Secondary(1, 1, 1), Secondary(enc0, encapsulated, enc1)},
     1 + encapsulated,
     true},
    {"NothingAskedOfTwoPartitions",
     0,
     Image(partitioned, 2),
     Flash(partitioned, 2, 0),
     9,
     {},
     {},
     1 + encapsulated,
     true},
    {"UnknownActivePartition",
     W,
     Image(partitioned, 2),
     Flash(partitioned, 2, 2),
     9,
     {},
     {},
     1 + encapsulated,
     true},
    {"PartitionSizesDifferBothWritten",
     W,
     Image(partitioned, 2),
     Flash(partitioned, 2, 0, partitionSize + 8),
     10,
     {0x410, 0x210, 0, 0x310, 0x400, 0x200, 0, 0x300},
     {Secondary(1, 1, 1), Secondary(enc0, encapsulated, enc1), Primary(0, 1, 0),
      Primary(enc0, encapsulated, enc0), Primary(end, 1, endDestinationOfTwo)},
     2 * encapsulated + 3,
     false},
    {"TwoPartitionsOnUnpartitionedFlash",
     W | V,
     Image(partitioned, 2),
     Flash(unpartitioned, 2),
     3,
     {0x410, 0x210, 0x110, 0x310, 0x400, 0x200, 0x100, 0x300},
     {Secondary(1, 1, 1), Secondary(enc0, encapsulated, enc1), Primary(0, 1, 0),
      Primary(enc0, encapsulated, enc0), Primary(end, 1, endDestinationOfTwo)},
     2 * (2 * encapsulated + 3),
     false},
};

class PlanSfsUpgradeTest : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanSfsUpgradeTest, PlansCommandsCopiesAndTotal) {
    const PlanCase& c = GetParam();
    SfsUpgradePlan plan;
    ASSERT_EQ(PlanSfsUpgrade(c.flags, &c.image, &c.flash, &plan), StatusOk);
    EXPECT_EQ(plan.upgradeType, c.type);
    // Entries past commandCount are not looked at, and an empty expected list asks for a count of
    // 0.
    EXPECT_EQ(std::vector<std::int32_t>(plan.commands, plan.commands + plan.commandCount),
              c.commands);
    EXPECT_EQ(std::vector<SfsCopyOperation>(plan.copies, plan.copies + plan.copyCount), c.copies);
    EXPECT_EQ(plan.totalBlocks, c.total);
    EXPECT_EQ((plan.flags & sfsPlanPartitionChosen) != 0, c.partitionChosen);
}

INSTANTIATE_TEST_SUITE_P(Types, PlanSfsUpgradeTest, testing::ValuesIn(planCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Moves only the first padding block. At 9, just ahead of the encapsulation at 10, the run is 9 -
// 10 + 1 = 0 blocks; at 0 it is -9, which reads as 65527 in sixteen bits.
SfsImageInfo WithPadding(SfsImageInfo image, std::uint16_t padding) {
    image.partitions[0].padding.first = padding;
    return image;
}

// With 0xFFFF, copying blocks 0 to END would take 65536 blocks, which is 0 in sixteen bits.
SfsImageInfo WithEnd(SfsImageInfo image, std::uint16_t endBlock) {
    image.partitions[0].end.first = endBlock;
    return image;
}

// Record 0 is cleared before the chosen record is set, so record 0 can be chosen too, and an empty
// extent leaves no END in the image.
SfsImageInfo WithEndIn(SfsImageInfo image, std::size_t record, SfsExtent endBlock) {
    image.partitions[0].end = {};
    image.partitions[record].end = endBlock;
    return image;
}

// With 0xFFF0 and two partitions, END would go to 65520 * 2 + 3 + 2 = 131045, above the 65535 that
// a block number can hold.
SfsImageInfo WithPartitionSize(SfsImageInfo image, std::uint16_t size) {
    image.partitionSize = size;
    return image;
}

struct RefusedCase {
    const char* name;
    SfsImageInfo image;
    SpimemInfoRecord flash;
};

// Numbers from the records that would wrap into huge counts or run past the image's blocks.
const RefusedCase refusedCases[] = {
    {"MoreThanTwoImageHeaders", Image(partitioned, 3), Flash(partitioned, 1)},
    {"MoreThanTwoFlashPartitions", Image(partitioned, 1), Flash(partitioned, 3)},
    {"PaddingBeforeEncapsulation", WithPadding(Image(partitioned, 2), enc0 - 1),
     Flash(partitioned, 2)},
    {"EndPastTheImage", WithEnd(Image(unpartitioned, 1), 0xFFFF), Flash(unpartitioned, 1)},
    {"PaddingPastTheImage", WithPadding(Image(partitioned, 1), 4096), Flash(unpartitioned, 1)},
    {"NoEndBlock", WithEndIn(Image(partitioned, 1), 1, {}), Flash(unpartitioned, 1)},
    {"EndDestinationPastSixteenBits", WithPartitionSize(Image(partitioned, 2), 0xFFF0),
     Flash(unpartitioned, 2)},
};

class PlanSfsUpgradeRefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(PlanSfsUpgradeRefusedTest, GivesInvalidUpgradeTypeAndLeavesThePlan) {
    const RefusedCase& c = GetParam();
    SfsUpgradePlan plan;
    // A value that no accepted case gives, so a plan written before the refusal would show.
    plan.upgradeType = -7;
    EXPECT_EQ(PlanSfsUpgrade(W | V, &c.image, &c.flash, &plan), StatusInvalidUpgradeType);
    EXPECT_EQ(plan.upgradeType, -7);
}

INSTANTIATE_TEST_SUITE_P(Records, PlanSfsUpgradeRefusedTest, testing::ValuesIn(refusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A partitioned image's scan records the END block after the padding, in record 1.
TEST(PlanSfsUpgradeEndTest, TheEndBlockIsTakenFromTheRecordThatHoldsIt) {
    const SfsImageInfo image = WithEndIn(Image(partitioned, 1), 1, {end, 1});
    const SpimemInfoRecord flash = Flash(unpartitioned, 1);
    SfsUpgradePlan plan;
    ASSERT_EQ(PlanSfsUpgrade(W, &image, &flash, &plan), StatusOk);
    // Stops the test on a wrong count, so copies[1] is read only when the plan has filled it.
    ASSERT_EQ(plan.copyCount, 2);
    EXPECT_EQ(plan.copies[1], Primary(end, 1, endDestination));
}

TEST(PlanSfsUpgradeNullTest, NullRecordsAreRefused) {
    const SfsImageInfo image = Image(partitioned, 1);
    const SpimemInfoRecord flash = Flash(partitioned, 1);
    SfsUpgradePlan plan;
    EXPECT_EQ(PlanSfsUpgrade(W, nullptr, &flash, &plan), StatusInvalidUpgradeType);
    EXPECT_EQ(PlanSfsUpgrade(W, &image, nullptr, &plan), StatusInvalidUpgradeType);
}

// Without a plan the layout of the image is not examined: padding at block 0, ahead of the
// encapsulation at 10, goes unnoticed and the call succeeds.
TEST(PlanSfsUpgradeNullTest, WithoutAPlanOnlyTheTypeIsChecked) {
    const SfsImageInfo image = WithPadding(Image(partitioned, 2), 0);
    const SpimemInfoRecord flash = Flash(partitioned, 2);
    EXPECT_EQ(PlanSfsUpgrade(W, &image, &flash, nullptr), StatusOk);
}

} // namespace
