/*
 * Runs the flash upgrade on a simulated CX20805 and compares the flash and chip state it leaves
 * with what the upgrade plan asks for. An image is built in memory and put in a temporary file,
 * connect sets up the chip, and patch hooks in the progress record before it starts the upgrade.
 * The expected flash comes from PlanSfsUpgrade, applied by plannedFlash, so the comparison shows
 * that a plan is carried out, not that the plan itself is right. Further tests cut the upgrade
 * short, verify without writing, or use an image or a flash that the upgrade refuses.
 */
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/sfs/PlanSfsUpgrade.h"
#include "cxaudio/sfs/SfsImageFile.h"
#include "testsupport/conexant/ConnectedCx20805.h"
#include "testsupport/files/TemporaryFile.h"
#include "tools/sfs-image/StandardSfsImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace cxaudio;

namespace {

constexpr std::uint32_t writeAndVerify = sfsUpgradeWrite | sfsUpgradeVerify;
constexpr std::size_t blockSize = sfsBlockSize;
// 4 MiB, or 1024 blocks of 4096 bytes. Expected contents need this exact size, because the tests
// compare the whole flash.
constexpr std::size_t defaultFlashSize = 0x400000;

Bytes standardImage(std::uint16_t partitions, std::uint16_t partitionBlocks = 64) {
    return buildStandardSfsImage({.partitions = partitions, .partitionBlocks = partitionBlocks})
        .bytes;
}

// The plan for the image onto a flash without a valid header.
SfsUpgradePlan planFor(const TemporaryFile& image, std::uint32_t flags) {
    // The checks here are EXPECT, because a failing ASSERT returns without a value and so does not
    // compile in a function that returns a plan.
    SfsImageInfo info;
    EXPECT_EQ(HandleImageFile(image.widePath(), &info), StatusOk);
    const SpimemInfoRecord blank;
    SfsUpgradePlan plan;
    EXPECT_EQ(PlanSfsUpgrade(flags, &info, &blank, &plan), StatusOk);
    return plan;
}

// The flash as the plan leaves it: every copied image block at each of its destinations.
Bytes plannedFlash(Bytes flash, const Bytes& image, const SfsUpgradePlan& plan) {
    // Both destinations are filled from the start of the same source extent. A destination whose
    // count is 0 copies nothing, so a copy without a second destination needs no special case.
    for (std::int32_t i = 0; i < plan.copyCount; ++i) {
        const SfsCopyOperation& copy = plan.copies[i];
        const auto source = image.begin() + std::ptrdiff_t(copy.source.first * blockSize);
        for (const SfsExtent& destination : {copy.primary, copy.secondary})
            std::copy_n(source, destination.count * blockSize,
                        flash.begin() + std::ptrdiff_t(destination.first * blockSize));
    }
    return flash;
}

std::string tagOf(const Bytes& flash, std::size_t block) {
    return std::string(flash.begin() + std::ptrdiff_t(block * blockSize),
                       flash.begin() + std::ptrdiff_t(block * blockSize + 4));
}

// Remembers what the progress callback was told, and stops the patch after `stopAfter` calls.
struct ProgressRecord {
    // Holds the running byte totals in the order of the calls, so its size is also the number of
    // calls.
    std::vector<std::uint32_t> processed;
    // With 0 the patch is not stopped: the count is compared after the push, when it is at least
    // 1.
    std::size_t stopAfter = 0;

    static int call(void* context, std::uint32_t processed, CxTransferResult* result) {
        auto& record = *static_cast<ProgressRecord*>(context);
        EXPECT_EQ(result, nullptr);
        record.processed.push_back(processed);
        return record.processed.size() == record.stopAfter ? 1 : 0;
    }
};

// Gives the tests an upgrade call with a progress record attached. The chip receives a pointer to
// the fixture's own record, and the totals of several patches in one test would add up in it.
class Cx20805Upgrade : public Cx20805 {
protected:
    // Needs a connected chip, so connect comes first, and progress.stopAfter has to be set before
    // the call as well.
    std::int32_t patch(const TemporaryFile& image, std::uint32_t flags,
                       CxTransferResult* result = nullptr) {
        chip_->SetProgressCallback(&progress, &ProgressRecord::call);
        return chip_->EepromPatch(flags, image.widePath(), result);
    }

    ProgressRecord progress;
};

struct UpgradeCase {
    std::string name;
    std::uint16_t partitions;
    // The upgrade type expected of the planner for a flash without a valid header: 2 for one
    // partition and 3 for two in the cases below.
    std::int32_t type;
    // The chip's largest tunnel: below 1024 bytes the upgrade falls back to smaller steps.
    int largestTunnel;
};

class Cx20805CompleteUpgrade : public Cx20805Upgrade,
                               public testing::WithParamInterface<UpgradeCase> {};

TEST_P(Cx20805CompleteUpgrade, LeavesTheFlashAsPlannedWithValidHeaders) {
    const UpgradeCase& c = GetParam();
    const Bytes bytes = standardImage(c.partitions);
    const TemporaryFile image(bytes);
    connect({{"largestTunnelBuffer", c.largestTunnel}});
    const SfsUpgradePlan plan = planFor(image, writeAndVerify);
    ASSERT_EQ(plan.upgradeType, c.type);

    CxTransferResult result;
    // A value the upgrade has to overwrite. Without it, a mismatch count that was left untouched
    // could pass for a count of 0.
    result.mismatchCount = 99;
    EXPECT_EQ(patch(image, writeAndVerify, &result), StatusOk);

    const Bytes flash = finalState().flash("headset");
    // The plan is applied to a flash full of 0xFF, so this also catches a write to a block that
    // the plan does not name.
    EXPECT_TRUE(flash == plannedFlash(Bytes(defaultFlashSize, 0xFF), bytes, plan));
    // The END block closes the file system past the partitions and the protected files.
    EXPECT_EQ(tagOf(flash, plan.copies[plan.copyCount - 1].primary.first), "SFSO");
    // The headers lie one to a block from block 0 on, so two partitions are checked at blocks 0
    // and 1.
    for (std::uint16_t header = 0; header < c.partitions; ++header)
        EXPECT_EQ(tagOf(flash, header), "SFSE") << header;
    // The transferred count is the size of the image file, while the progress totals below count
    // the blocks of the plan.
    EXPECT_EQ(result.transferredCount, bytes.size());
    EXPECT_EQ(result.mismatchCount, 0u);
    EXPECT_EQ(result.verified, 1u);
    // Every block written and every block compared, in steps of a block.
    ASSERT_FALSE(progress.processed.empty());
    EXPECT_EQ(progress.processed.back(), plan.totalBlocks * blockSize);
    // The totals are cumulative: 4096, 8192, 12288 and so on. The case with the 512-byte tunnel
    // has to give the same totals, although its transfer steps are smaller than a block.
    for (std::size_t i = 0; i < progress.processed.size(); ++i)
        EXPECT_EQ(progress.processed[i], (i + 1) * blockSize);
    const QJsonObject chip = finalState().chip("headset");
    // After the upgrade the flash must be protected again, the tunnel buffer given back and the
    // streamer reset exactly once.
    EXPECT_TRUE(chip["protected"].toBool());
    EXPECT_EQ(chip["tunnelBuffer"].toInt(), 0);
    EXPECT_EQ(chip["streamerResets"].toInt(), 1);
    // The type is printed in decimal after 0x, which matches a hexadecimal log value as long as
    // the type is below 10.
    EXPECT_EQ(logLines("SFS:EepromPatch: upgrade type: 0x" + std::to_string(c.type)), 1u);
    EXPECT_EQ(errorLines("EepromPatch"), 0u);
    EXPECT_EQ(violations(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(, Cx20805CompleteUpgrade,
                         testing::Values(UpgradeCase{"OnePartition", 1, 2, 4096},
                                         UpgradeCase{"TwoPartitions", 2, 3, 4096},
                                         UpgradeCase{"SmallTunnel", 1, 2, 512}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Cx20805Upgrade, ASmallTunnelIsRetriedWithSmallerSteps) {
    const TemporaryFile image(standardImage(1));
    connect({{"largestTunnelBuffer", 512}});
    EXPECT_EQ(patch(image, sfsUpgradeVerify), StatusOk);
    EXPECT_EQ(logLines("SFS:EepromPatch: Configuring tunneling with buffer size snd step: "
                       "0x400 (1024) -> 0x100 (256)"),
              1u);
}

TEST_F(Cx20805Upgrade, AnUpgradeCutShortLeavesATemporaryTagThatIsNoHeader) {
    const TemporaryFile image(standardImage(1));
    // Past the header's invalidation, well before the last block.
    connect({{"unplugAfterCommands", 800}});
    // The status is left open, since it depends on which command is the first to go unanswered.
    EXPECT_NE(patch(image, writeAndVerify), StatusOk);
    const Bytes flash = finalState().flash("headset");
    EXPECT_FALSE(finalState().device("headset")["plugged"].toBool());
    // During the upgrade the header block carries the tag SFSA. It reads SFSE after a complete
    // run, so a flash that was cut off cannot pass for a finished one.
    EXPECT_EQ(tagOf(flash, 0), "SFSA");

    // The flash as the chip comes back with it.
    connect(
        {{"flash", testsupport::flashContents(
                       defaultFlashSize, {{0, Bytes(flash.begin(), flash.begin() + 2 * 4096)}})}});
    SpimemInfoRecord info;
    EXPECT_EQ(chip_->SpimemInfo(&info), StatusCorruptedFileSystem);
}

TEST_F(Cx20805Upgrade, AStopAskedByTheProgressCallbackEndsWithTheHeaderInvalid) {
    const TemporaryFile image(standardImage(1));
    connect();
    // The third call returns 1, after blocks 0 to 2 are written. Block 3 must therefore still be
    // blank.
    progress.stopAfter = 3;
    EXPECT_EQ(patch(image, writeAndVerify), StatusAborted);
    EXPECT_EQ(progress.processed.size(), 3u);
    const Bytes flash = finalState().flash("headset");
    EXPECT_EQ(tagOf(flash, 0), "SFSA");
    // Nothing past the third block was written.
    EXPECT_EQ(tagOf(flash, 3), std::string(4, '\xFF'));
    EXPECT_TRUE(finalState().chip("headset")["protected"].toBool());
}

TEST_F(Cx20805Upgrade, AVerificationAloneCountsTheBlocksThatDiffer) {
    const Bytes bytes = standardImage(1);
    const TemporaryFile image(bytes);
    Bytes stored = plannedFlash(Bytes(defaultFlashSize, 0xFF), bytes, planFor(image, 0));
    // One flipped bit in block 5 and one in block 9 give a mismatch count of 2 and two error
    // lines.
    stored[5 * blockSize + 17] ^= 0x40;
    stored[9 * blockSize] ^= 0x01;
    // The contents handed to the simulator end with the first block of the plan's second copy. The
    // rest of the expected flash is still 0xFF, and the last check of the test compares that part
    // too.
    const std::size_t used =
        (std::size_t(planFor(image, 0).copies[1].primary.first) + 1) * blockSize;
    connect({{"flash", testsupport::flashContents(
                           defaultFlashSize,
                           {{0, Bytes(stored.begin(), stored.begin() + std::ptrdiff_t(used))}})}});
    CxTransferResult result;
    // Blocks that differ do not make a verification fail: the status is StatusOk, and the
    // differences show in the result and the log.
    EXPECT_EQ(patch(image, sfsUpgradeVerify, &result), StatusOk);
    EXPECT_EQ(result.mismatchCount, 2u);
    EXPECT_EQ(result.verified, 1u);
    EXPECT_EQ(errorLines("EepromPatch: verification failed"), 2u);
    // Without the write flag the flash keeps the flipped bits.
    EXPECT_TRUE(finalState().flash("headset") == stored);
}

struct RefusedCase {
    std::string name;
    // Settings for the simulated chip, which decide the flash size that the upgrade finds.
    QJsonObject chip;
    std::uint16_t partitions;
    std::uint16_t partitionBlocks;
    const char* logged;
};

class Cx20805RefusedUpgrade : public Cx20805Upgrade,
                              public testing::WithParamInterface<RefusedCase> {};

TEST_P(Cx20805RefusedUpgrade, Gives31BeforeTheImageIsOpened) {
    const RefusedCase& c = GetParam();
    const TemporaryFile image(standardImage(c.partitions, c.partitionBlocks));
    connect(c.chip);
    // Taken after connect and before the upgrade, so the comparison below covers the upgrade
    // alone.
    const Bytes before = finalState().flash("headset");
    EXPECT_EQ(patch(image, writeAndVerify), StatusSizeConflict);
    EXPECT_EQ(errorLines(c.logged), 1u);
    EXPECT_EQ(logLines("EepromPatch: ====== opening file"), 0u);
    EXPECT_TRUE(finalState().flash("headset") == before);
    EXPECT_EQ(finalState().chip("headset")["tunnelBuffer"].toInt(), 0);
}

// 512 KiB hold blocks 0 to 127. Two partitions of 64 blocks put the END block at 132; of 62
// blocks at 128, just past the flash.
INSTANTIATE_TEST_SUITE_P(
    , Cx20805RefusedUpgrade,
    testing::Values(
        RefusedCase{"FlashTooSmall", {{"memoryId", "0x1441F"}}, 2, 64, "out of flash: 0x84 (132)"},
        RefusedCase{"LastBlockJustPastTheFlash",
                    {{"memoryId", "0x1441F"}},
                    2,
                    62,
                    "out of flash: 0x80 (128)"},
        RefusedCase{"UnknownMemoryIdWithoutHeader",
                    {{"memoryId", "0x123456"}, {"flash", QJsonObject{{"size", 0x100000}}}},
                    1,
                    64,
                    "EepromPatch: unknown flash size"}),
    [](const auto& info) { return info.param.name; });

TEST_F(Cx20805Upgrade, AMissingImageIsAFileError) {
    connect();
    const std::wstring missing = L"/nonexistent/sonoflash-image.bin";
    // Calls the chip directly, since patch takes a file that exists. No progress callback is
    // registered here.
    EXPECT_EQ(chip_->EepromPatch(writeAndVerify, missing.c_str(), nullptr), StatusSizeConflict);
    EXPECT_EQ(finalState().chip("headset")["tunnelBuffer"].toInt(), 0);
}

} // namespace
