/*
 * Upgrades the flash from an image file in two phases. Plan resets the streamer, scans the image,
 * reads what the flash holds and checks that the planned copies fit; nothing is written until all
 * of that succeeds. CarryOut then opens the file, and RunOnImage allocates buffers, opens the
 * tunnel, lifts the write protection if writing, and hands the plan to SfsUpgrade. The image
 * description and the plan are locals of Run, passed from the first phase to the second.
 */
#include "cxaudio/cx20805/Cx20805FlashUpgrade.h"

#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/sfs/PlanSfsUpgrade.h"
#include "cxaudio/sfs/SfsImageFile.h"
#include "cxaudio/sfs/SfsUpgrade.h"
#include "platform/RuntimeFiles.h"

#include <algorithm>
#include <memory>
#include <new>

namespace cxaudio {
namespace {

// The tunnel an upgrade asks for, and the smaller one it falls back to.
constexpr std::uint32_t upgradeTunnelSize = 4096;
// A quarter of the tunnel size, as in the fallback pair: 4096 / 1024 and 1024 / 256 both give 4.
constexpr std::uint32_t upgradeTunnelStep = 1024;
constexpr std::uint32_t fallbackTunnelSize = 1024;
constexpr std::uint32_t fallbackTunnelStep = 256;

// Every destination of the plan lies wholly inside the flash.
std::int32_t CheckPlanFitsFlash(const SfsUpgradePlan& plan, std::int32_t flashSize) {
    // Caps the loop at maxCopies, whatever count the plan carries.
    const std::int32_t copyCount =
        std::min<std::int32_t>(plan.copyCount, SfsUpgradePlan::maxCopies);
    for (std::int32_t i = 0; i < copyCount; ++i) {
        for (const SfsExtent& destination : {plan.copies[i].primary, plan.copies[i].secondary}) {
            // An extent of zero blocks is an unused destination, and its `first` is not checked.
            if (destination.count == 0)
                continue;
            // Computed in 64 bits so that a large block number can't overflow before the
            // comparison. The end is exclusive: first 10 with count 2 gives 12 blocks in bytes,
            // and an end equal to flashSize still fits.
            const std::int64_t end =
                (std::int64_t{destination.first} + destination.count) * std::int64_t{sfsBlockSize};
            if (end <= flashSize)
                continue;
            // Logs the last block of the extent: first 10 with count 2 logs 11.
            LogValue(LogSfsFault, "EepromPatch: out of flash",
                     destination.first + destination.count - 1);
            return StatusSizeConflict;
        }
    }
    return StatusOk;
}

// The non-throwing form of new makes a failed allocation a null result, which RunOnImage turns
// into StatusInsufficientMemory.
std::unique_ptr<std::uint8_t[]> AllocateBlock(const char* failureText) {
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[sfsBlockSize]);
    if (!block)
        LogMessage(LogSfsError, failureText);
    return block;
}

} // namespace

Cx20805FlashUpgrade::Cx20805FlashUpgrade(ICxAudioHidDev& device, ICxAudioHidDevSpimem& flash,
                                         const DeviceCallbacks& callbacks)
    : device_(device)
    , flash_(flash)
    , callbacks_(callbacks) {}

// `verificationFailures` is assigned only once the upgrade itself has run, so the caller must
// initialise it for the earlier failures.
std::int32_t Cx20805FlashUpgrade::Run(std::uint32_t flags, const WCHAR* path,
                                      std::uint32_t& verificationFailures) {
    SfsImageInfo image;
    SfsUpgradePlan plan;
    std::int32_t status = Plan(flags, path, image, plan);
    if (status == StatusOk)
        status = CarryOut(flags, path, image, plan, verificationFailures);
    return status;
}

std::int32_t Cx20805FlashUpgrade::Plan(std::uint32_t flags, const WCHAR* path, SfsImageInfo& image,
                                       SfsUpgradePlan& plan) {
    // The reset comes before the file is looked at, so a bad path or image still leaves the
    // streamer reset.
    if (const std::int32_t status = device_.EepromPrepareForPatch(); status != StatusOk)
        return status;
    if (const std::int32_t status = HandleImageFile(path, &image); status != StatusOk)
        return status;
    // A flash without a valid header, blank or left so by an upgrade cut short, is planned for
    // as one without partitions.
    SpimemInfoRecord flash;
    // When SpimemInfo fails it doesn't write to the record, so the planner gets it as constructed.
    static_cast<void>(flash_.SpimemInfo(&flash));
    const std::int32_t flashSize = device_.GetEepromSize();
    // -1 means that no size could be found; without one the fit check below would have no limit to
    // compare with.
    if (flashSize == -1) {
        LogMessage(LogSfsFault, "EepromPatch: unknown flash size");
        return StatusSizeConflict;
    }
    if (const std::int32_t status = PlanSfsUpgrade(flags, &image, &flash, &plan);
        status != StatusOk)
        return status;
    LogValue(LogSfs, "EepromPatch: upgrade type", plan.upgradeType);
    return CheckPlanFitsFlash(plan, flashSize);
}

std::int32_t Cx20805FlashUpgrade::CarryOut(std::uint32_t flags, const WCHAR* path,
                                           const SfsImageInfo& image, const SfsUpgradePlan& plan,
                                           std::uint32_t& verificationFailures) {
    LogMessage(LogSfs, "EepromPatch: ====== opening file =========");
    std::FILE* file = _wfopen(path, L"rb");
    if (!file) {
        LogWideText(LogSfsError, "EepromPatch::fopen", path);
        return StatusFileOpenError;
    }
    const std::int32_t status = RunOnImage(flags, file, image, plan, verificationFailures);
    // A close error is reported only if the upgrade succeeded; otherwise the earlier failure is
    // the one returned.
    if (std::fclose(file) != 0) {
        LogMessage(LogSfsError, "PatchEeprom::fclose");
        return status == StatusOk ? StatusFileCloseError : status;
    }
    return status;
}

std::int32_t Cx20805FlashUpgrade::RunOnImage(std::uint32_t flags, std::FILE* file,
                                             const SfsImageInfo& image, const SfsUpgradePlan& plan,
                                             std::uint32_t& verificationFailures) {
    const bool write = (flags & sfsUpgradeWrite) != 0;
    const bool verify = (flags & sfsUpgradeVerify) != 0;
    const std::unique_ptr<std::uint8_t[]> writeBuffer =
        AllocateBlock("EepromPatch::malloc(SFS_BLOCKSIZE) - write");
    if (!writeBuffer)
        return StatusInsufficientMemory;
    // Stays null without the verify flag, and SfsUpgrade is then given a block of size 0.
    std::unique_ptr<std::uint8_t[]> verifyBuffer;
    if (verify) {
        verifyBuffer = AllocateBlock("EepromPatch::malloc(SFS_BLOCKSIZE) - verify");
        if (!verifyBuffer)
            return StatusInsufficientMemory;
    }
    // Opened after the allocations, so running out of memory leaves the device untouched. The
    // tunnel is not closed in this class; EepromPatch closes it after Run returns.
    if (const std::int32_t status = OpenTunnel(); status != StatusOk)
        return status;
    if (write) {
        LogMessage(LogSfs, "EepromPatch: Unprotecting flash memory");
        // A refusal ends the run before SfsUpgrade has started, so no planned copy has been made.
        if (const std::int32_t status = flash_.SpimemProtect(0); status != StatusOk)
            return status;
    }
    const std::uint32_t temporaryTag =
        (image.flags & SfsImageReno) != 0 ? SfsTagRenoTemporaryHeader : SfsTagTemporaryHeader;
    // The upgrade borrows the buffers, the file and `this`; the buffers are declared before it and
    // so outlive it.
    SfsUpgrade upgrade(
        flash_, file, flags, temporaryTag, SfsUpgrade::Block(writeBuffer.get(), sfsBlockSize),
        {verifyBuffer.get(), verify ? sfsBlockSize : 0},
        [this](std::uint32_t processed) { return callbacks_.ReportProgress(processed, nullptr); });
    const std::int32_t status = upgrade.Run(plan);
    // Taken whatever the outcome, so a run that stopped midway still hands back its count so far.
    verificationFailures = upgrade.VerificationFailures();
    if (write) {
        LogMessage(LogSfs, "EepromPatch: Protecting flash memory");
        // The upgrade's own outcome is what the caller needs; a flash left writable is no
        // failure of it.
        static_cast<void>(flash_.SpimemProtect(1));
    }
    return status;
}

// Only StatusCapeCommandFailed leads to the second attempt with the smaller size and step. Success
// and other errors are returned straight from the first attempt.
std::int32_t Cx20805FlashUpgrade::OpenTunnel() {
    LogValue(LogSfs, "EepromPatch: Configuring tunneling with step",
             std::int32_t{upgradeTunnelStep});
    std::uint32_t size = upgradeTunnelSize;
    const std::int32_t status = flash_.SpimemOpen(&size, upgradeTunnelStep);
    if (status != StatusCapeCommandFailed)
        return status;
    LogValueChange(LogSfs, "EepromPatch: Configuring tunneling with buffer size snd step",
                   std::int32_t{fallbackTunnelSize}, std::int32_t{fallbackTunnelStep});
    // SpimemOpen takes the size by pointer, so it is set afresh for the second attempt.
    size = fallbackTunnelSize;
    return flash_.SpimemOpen(&size, fallbackTunnelStep);
}

} // namespace cxaudio
