/*
 * Executes a plan's commands one after another; a copy command walks all the plan's copies block
 * by block. Each step loads an image block into writeBuffer_ afresh, then writes that buffer to
 * flash or compares it with what the flash returns in verifyBuffer_, so no command relies on
 * buffer contents left by an earlier one. The first failing status ends the run, and blocks
 * already written stay as they are.
 */
#include "cxaudio/sfs/SfsUpgrade.h"

#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/sfs/PlanSfsUpgrade.h"
#include "cxaudio/sfs/SfsImageFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace cxaudio {
namespace {

// Only blocks 0 and 1 hold headers.
constexpr std::uint32_t headerBlocks = 2;

std::uint32_t TagOf(std::span<const std::uint8_t, sfsBlockSize> block) {
    return SfsWord32<sfsTagOffset>(block);
}

std::int32_t AsLogValue(std::uint32_t value) {
    return static_cast<std::int32_t>(value);
}

} // namespace

// Only the write bit of the flags is kept: it decides whether headers are marked and whether a
// mismatch is fatal. The flash object, the file and both buffers are borrowed and must outlive
// this object.
SfsUpgrade::SfsUpgrade(ICxAudioHidDevSpimem& flash, std::FILE* image, std::uint32_t flags,
                       std::uint32_t temporaryTag, Block writeBuffer,
                       std::span<std::uint8_t> verifyBuffer, Progress progress)
    : flash_(flash)
    , image_(image)
    , write_((flags & sfsUpgradeWrite) != 0)
    , temporaryTag_(temporaryTag)
    , writeBuffer_(writeBuffer)
    , verifyBuffer_(verifyBuffer)
    , progress_(std::move(progress)) {}

std::int32_t SfsUpgrade::Run(const SfsUpgradePlan& plan) {
    // The count is capped at the array size before indexing; zero or less runs nothing and returns
    // StatusOk.
    const std::int32_t commandCount =
        std::min<std::int32_t>(plan.commandCount, SfsUpgradePlan::maxCommands);
    for (std::int32_t i = 0; i < commandCount; ++i)
        if (const std::int32_t status = RunCommand(plan.commands[i], plan); status != StatusOk)
            return status;
    return StatusOk;
}

std::int32_t SfsUpgrade::RunCommand(std::int32_t code, const SfsUpgradePlan& plan) {
    switch (code) {
    case SfsPlanWritePrimary:
    case SfsPlanWritePrimaryOnly:
        return CopyBlocks(plan, false, false);
    case SfsPlanWriteSecondary:
        return CopyBlocks(plan, true, false);
    case SfsPlanVerifyPrimary:
    case SfsPlanVerifyPrimaryOnly:
        return CopyBlocks(plan, false, true);
    case SfsPlanVerifySecondary:
        return CopyBlocks(plan, true, true);
    case SfsPlanValidateHeader0:
        return ValidateHeader(0);
    case SfsPlanValidateHeader1:
        return ValidateHeader(1);
    case SfsPlanInvalidateHeader0:
        return InvalidateHeader(0);
    case SfsPlanInvalidateHeader1:
        return InvalidateHeader(1);
    // SfsPlanNothing and unknown codes count as success, so the run goes on to the next command.
    default:
        return StatusOk;
    }
}

std::int32_t SfsUpgrade::CopyBlocks(const SfsUpgradePlan& plan, bool secondary, bool verify) {
    const std::int32_t copyCount =
        std::min<std::int32_t>(plan.copyCount, SfsUpgradePlan::maxCopies);
    for (std::int32_t i = 0; i < copyCount; ++i) {
        const SfsCopyOperation& copy = plan.copies[i];
        const SfsExtent& destination = secondary ? copy.secondary : copy.primary;
        // The shorter extent sets the length, so neither side is overrun: with 8 source blocks and
        // a secondary count of 0, a secondary pass copies nothing.
        const std::uint32_t count = std::min(copy.source.count, destination.count);
        for (std::uint32_t index = 0; index < count; ++index)
            if (const std::int32_t status =
                    CopyBlock(copy.source.first + index, destination.first + index, verify);
                status != StatusOk)
                return status;
    }
    return StatusOk;
}

std::int32_t SfsUpgrade::CopyBlock(std::uint32_t source, std::uint32_t destination, bool verify) {
    if (const std::int32_t status = ReadImageBlock(source); status != StatusOk)
        return status;
    // Must come between the read and the write or compare. In a writing run the verify pass then
    // expects the same temporary tag that the write pass put into flash.
    MarkHeaderAsTemporary(source);
    const std::int32_t status = verify ? VerifyBlock(destination) : WriteFlashBlock(destination);
    if (status != StatusOk)
        return status;
    return CountProcessedBlock();
}

void SfsUpgrade::MarkHeaderAsTemporary(std::uint32_t source) {
    // The test is on the image block number, so a header copied to the secondary destination is
    // marked too. Block 1 without a header tag passes unchanged.
    if (!write_ || source >= headerBlocks || TagOf(writeBuffer_) != SfsTagHeader)
        return;
    LogValue(LogSfs, "EepromPatch: marking header as temp", AsLogValue(source));
    SfsPutField<sfsTagOffset, 4>(writeBuffer_, temporaryTag_);
}

std::int32_t SfsUpgrade::VerifyBlock(std::uint32_t destination) {
    LogValue(LogSfs, "EepromPatch: reading block", AsLogValue(destination));
    if (verifyBuffer_.size() < sfsBlockSize)
        return StatusInsufficientMemory;
    // SpimemRead takes a byte address, hence the multiplication; SpimemWriteBlock takes the block
    // number itself.
    if (const std::int32_t status = flash_.SpimemRead(destination * sfsBlockSize, sfsBlockSize,
                                                      verifyBuffer_.data(), sfsBlockSize, nullptr);
        status != StatusOk)
        return status;
    LogValue(LogSfs, "EepromPatch: verifying block", AsLogValue(destination));
    const int sign = std::memcmp(verifyBuffer_.data(), writeBuffer_.data(), sfsBlockSize);
    if (sign == 0)
        return StatusOk;
    ++verificationFailures_;
    LogValue(LogSfsFault, "EepromPatch: verification failed", sign);
    // Comparing alone goes on to count every block that differs.
    return write_ ? StatusVerificationFailed : StatusOk;
}

std::int32_t SfsUpgrade::ValidateHeader(std::uint32_t block) {
    LogValue(LogSfs, "EepromPatch: validating header", AsLogValue(block));
    // Reading the image again brings back the header's own tag, which replaces the temporary one
    // in flash. The block has the same number in image and flash.
    if (const std::int32_t status = ReadImageBlock(block); status != StatusOk)
        return status;
    return WriteFlashBlock(block);
}

std::int32_t SfsUpgrade::InvalidateHeader(std::uint32_t block) {
    LogValue(LogSfs, "EepromPatch: invalidating header", AsLogValue(block));
    LogValue(LogSfs, "EepromPatch: invalidating magic", AsLogValue(temporaryTag_));
    if (const std::int32_t status = ReadImageBlock(block); status != StatusOk)
        return status;
    // Set whatever tag the block has and whatever the flags say, unlike in MarkHeaderAsTemporary.
    SfsPutField<sfsTagOffset, 4>(writeBuffer_, temporaryTag_);
    if (const std::int32_t status = WriteFlashBlock(block); status != StatusOk)
        return status;
    std::uint8_t magic[4] = {};
    if (const std::int32_t status =
            flash_.SpimemRead(block * sfsBlockSize, sizeof magic, magic, sizeof magic, nullptr);
        status != StatusOk)
        return status;
    const std::uint32_t readBack = SfsWord32<0>(std::span<const std::uint8_t, 4>(magic));
    if (readBack == temporaryTag_)
        return StatusOk;
    // Failing here keeps the plan's later commands from running while the flash header may still
    // look valid.
    LogValue(LogSfsFault, "EepromPatch: write magic failed", AsLogValue(readBack));
    return StatusSpiWriteFailure;
}

std::int32_t SfsUpgrade::ReadImageBlock(std::uint32_t block) {
    return ReadImageFileBlock(image_, block, writeBuffer_.data(), sfsBlockSize);
}

std::int32_t SfsUpgrade::WriteFlashBlock(std::uint32_t block) {
    LogValue(LogSfs, "EepromPatch: writing block", AsLogValue(block));
    return flash_.SpimemWriteBlock(block, writeBuffer_.data(), sfsBlockSize, nullptr);
}

// Counts a block once per pass, so writing and then verifying 10 blocks reports 20 blocks of
// bytes; header commands do not count. The callback may be empty, and its non-zero answer takes
// effect after the block is done.
std::int32_t SfsUpgrade::CountProcessedBlock() {
    processed_ += sfsBlockSize;
    if (progress_ && progress_(processed_) != 0)
        return StatusAborted;
    return StatusOk;
}

} // namespace cxaudio
