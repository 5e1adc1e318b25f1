/*
 * Runs one firmware update from start to end on the thread that calls flashDevice(): check the
 * patch file, connect the device, read its information, write and verify, restart if the chip asks
 * for it. Each step leaves its result in a member that later steps rely on, so the order is fixed.
 * The library calls back into reportProgress() during the write, which turns byte counts into
 * percent signals of the owner. Only abandon() may come from another thread, and it shares
 * `device` and `abandoned` with connectDevice() under a lock.
 */
#include "conexant/ConexantFirmwareUpdaterPrivate.h"

#include "conexant/ConexantFirmwareUpdater.h"
#include "conexant/ConsoleErrorText.h"
#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/chip/CxChipFamily.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/device/GetPatchFileInfo.h"
#include "cxaudio/discovery/CurrentDevice.h"
#include "cxaudio/interfaces/ICxAudioHidDevSpimem.h"
#include "cxaudio/sfs/PlanSfsUpgrade.h"
#include "cxaudio/sfs/SfsFormat.h"
#include "cxaudio/sfs/SfsImageFile.h"
#include "updater/FlashingErrorCode.h"

#include <string>

namespace conexant {

namespace {

// Write and verify.
constexpr std::uint32_t writeAndVerify = 3;

// The result is a temporary, so callers use its c_str() inside the same full expression, before it
// is destroyed.
std::wstring wide(const QString& text) {
    return text.toStdWString();
}

std::wstring statusText(std::int32_t status) {
    return cxaudio::GetStatusNameW(status);
}

} // namespace

ConexantFirmwareUpdaterPrivate::ConexantFirmwareUpdaterPrivate(ConexantFirmwareUpdater* owner,
                                                               const updater::TargetDevice& target,
                                                               const QString& firmwarePath)
    : QObject(owner)
    , owner(owner)
    , firmwarePath(firmwarePath)
    , target(target) {}

void ConexantFirmwareUpdaterPrivate::flashDevice() {
    // Comes before any contact with the device, so a file that is refused leaves the chip
    // untouched.
    if (!patchFileFitsTarget()) {
        emit owner->flashingError(updater::FirmwareNotForDevice);
        return;
    }
    if (!connectDevice()) {
        emit owner->flashingError(updater::DeviceNotConnected);
        emit owner->flashingFinished();
        return;
    }
    if (!readDeviceInfo()) {
        emit owner->flashingError(updater::DeviceInfoUnreadable);
        emit owner->flashingFinished();
        return;
    }
    if (upgrade())
        restartIfRequired();
    else
        emit owner->flashingError(updater::FirmwareNotTaken);
    emit owner->flashingFinished();
}

// Either ID is enough: a file may serve a whole product line of one vendor.
bool ConexantFirmwareUpdaterPrivate::patchFileFitsTarget() {
    // Kept beyond this check, because upgrade() takes its first progress total from it.
    patchInfo = std::make_unique<cxaudio::PatchFileInfo>();
    if (cxaudio::GetPatchFileInfo(wide(firmwarePath).c_str(), patchInfo.get()) != cxaudio::StatusOk)
        return false;
    return patchInfo->productId == target.pid || patchInfo->vendorId == target.vid;
}

void ConexantFirmwareUpdaterPrivate::abandon() {
    // The lock orders this call against connectDevice(). If the device is already stored, it is
    // told here; if not, the flag stays set and connectDevice() passes the request on as soon as
    // it has a device.
    std::lock_guard guard(abandonLock);
    abandoned = true;
    if (device)
        device->StopReissuingWrites();
}

bool ConexantFirmwareUpdaterPrivate::connectDevice() {
    std::int32_t status = cxaudio::StatusOk;
    // The host's path names one device among others of the same IDs; that one is written.
    cxaudio::CxAudioHidDevice* connected =
        target.devicePath.empty() ? cxaudio::ConnectDeviceByIds(target.vid, target.pid, &status)
                                  : cxaudio::ConnectDeviceByPath(target.devicePath.c_str(),
                                                                 target.vid, target.pid, &status);
    // Taken only after the connection attempt, so that abandon() does not have to wait for it.
    std::lock_guard guard(abandonLock);
    device.reset();
    // The deleter calls Release() instead of delete, as the library counts references to its
    // devices.
    if (connected)
        device.reset(connected, [](cxaudio::CxAudioHidDevice* held) { held->Release(); });
    // Catches an abandon() that came while `device` was still empty and so could tell nobody.
    if (device && abandoned)
        device->StopReissuingWrites();
    return status == cxaudio::StatusOk && device;
}

bool ConexantFirmwareUpdaterPrivate::readDeviceInfo() {
    deviceInfo = std::make_unique<cxaudio::CxHidInterface>();
    return device->GetDeviceInfo(deviceInfo.get()) == cxaudio::StatusOk;
}

bool ConexantFirmwareUpdaterPrivate::upgrade() {
    emit owner->progressRangeChanged(0, 100);
    emit owner->progressValueChanged(0);
    // Matches the 0 just emitted, so reportProgress() stays silent until the first full percent.
    lastPercentSent = 0;
    // A provisional total from the patch file; for a CX20805, prepareSfsUpgrade() replaces it with
    // the plan's. It has to exist before the callback is set, since reportProgress() dereferences
    // it unchecked.
    progress.emplace(patchInfo->dataByteCount);

    if (deviceInfo->deviceType == cxaudio::DeviceType20805) {
        const std::int32_t status = prepareSfsUpgrade();
        if (status != cxaudio::StatusOk) {
            writeConsoleError(L"FAILED to start upgrade (error: " + statusText(status) + L" )\n");
            return false;
        }
    }

    device->SetProgressCallback(this, &ConexantFirmwareUpdaterPrivate::reportProgress);
    cxaudio::CxTransferResult result;
    const std::int32_t status =
        device->EepromPatch(writeAndVerify, wide(firmwarePath).c_str(), &result);
    // Ends the reports before the result is handled; a later patch call would have to set the
    // callback again.
    device->SetProgressCallback(this, nullptr);
    if (status == cxaudio::StatusOk)
        return true;
    reportPatchFailure(status);
    return false;
}

// Each step needs the one before: the image and the flash's layout make the plan, and the plan
// sets how many bytes the upgrade counts.
std::int32_t ConexantFirmwareUpdaterPrivate::prepareSfsUpgrade() {
    // After a failure each remaining step is skipped by its status test, so the first error is the
    // one returned and shown.
    cxaudio::SfsImageInfo image;
    std::int32_t status = cxaudio::HandleImageFile(wide(firmwarePath).c_str(), &image);
    if (status == cxaudio::StatusOk)
        status = device->EepromPrepareForPatch();
    cxaudio::SpimemInfoRecord flash;
    if (status == cxaudio::StatusOk)
        status = readFlashLayout(flash);
    if (status == cxaudio::StatusOk && !flashHoldsImage(image))
        status = cxaudio::StatusInvalidFileSize;
    cxaudio::SfsUpgradePlan plan;
    if (status == cxaudio::StatusOk)
        status = cxaudio::PlanSfsUpgrade(cxaudio::sfsUpgradeWrite | cxaudio::sfsUpgradeVerify,
                                         &image, &flash, &plan);
    // Replaces the tracker, position included. With blocks of 4096 bytes, a plan of 512 blocks
    // gives a total of 2,097,152 bytes, and a report of 1,048,576 then stands for 50 percent.
    if (status == cxaudio::StatusOk)
        progress.emplace(static_cast<std::uint32_t>(plan.totalBlocks * cxaudio::sfsBlockSize));
    return status;
}

// A chip without the SPI flash interface leaves the record empty.
std::int32_t ConexantFirmwareUpdaterPrivate::readFlashLayout(cxaudio::SpimemInfoRecord& flash) {
    cxaudio::ICxAudioBase* found = device->QueryInterface("ICxAudioHidDevSpimem");
    if (!found)
        return cxaudio::StatusOk;
    // The cast down from the base pointer is valid because the interface was asked for by this
    // very name. The reference that came with it is given back below, whatever SpimemInfo()
    // returns.
    auto* spimem = static_cast<cxaudio::ICxAudioHidDevSpimem*>(found);
    const std::int32_t status = spimem->SpimemInfo(&flash);
    spimem->Release();
    return status;
}

// A flash of unknown size is left to the upgrade to find out.
bool ConexantFirmwareUpdaterPrivate::flashHoldsImage(const cxaudio::SfsImageInfo& image) const {
    // The value -1 means that the size is unknown and passes. Otherwise the product is formed in
    // 64 bits, where it cannot wrap: an sfsSize of 256 blocks of 4096 bytes needs a flash of at
    // least 1,048,576 bytes.
    const std::int64_t flashSize = device->GetEepromSize();
    return flashSize == -1 ||
           flashSize >= std::int64_t{image.sfsSize} * std::int64_t{cxaudio::sfsBlockSize};
}

void ConexantFirmwareUpdaterPrivate::reportPatchFailure(std::int32_t status) {
    // The flags are read afresh after the failure, not taken from `deviceInfo`. They single out
    // one case, a size conflict on a chip with this flag, which gets its own message in place of
    // the two general ones.
    cxaudio::CxHidInterface info;
    device->GetDeviceInfo(&info);
    if (status == cxaudio::StatusSizeConflict && (info.flags & cxaudio::DeviceCx20562LikeCx2070x)) {
        writeConsoleError(L"FAILED to handle patch file: existing version of firmware DOES NOT "
                          L"support upgrade/verification using USB.\r\n");
        return;
    }
    writeConsoleError(L"FAILED to handle patch file (error: " + statusText(status) + L" )\n");
    writeConsoleError(L"FAILURE Upgrade firmware : (" + statusText(status) + L") ");
}

// The chip holds its new image whether or not the restart works, so the update stands; a
// failed restart is shown, since the old firmware runs until the device is replugged.
void ConexantFirmwareUpdaterPrivate::restartIfRequired() {
    if (device->IsRestartRequired() == 0)
        return;
    const std::int32_t status = device->RestartDevice();
    if (status != cxaudio::StatusOk)
        writeConsoleError(L"FAILED to restart device (error: " + statusText(status) + L" )\n");
}

int ConexantFirmwareUpdaterPrivate::reportProgress(void* context, std::uint32_t processed,
                                                   cxaudio::CxTransferResult*) {
    // The library hands back the pointer given to SetProgressCallback(), which is how this static
    // function reaches its object.
    auto* self = static_cast<ConexantFirmwareUpdaterPrivate*>(context);
    const int percent = self->progress->percentAfter(processed);
    // The library may report far more often than the percent moves. With a total of 1,048,576
    // bytes, reports at 4096 and 8192 both give 0 and emit nothing; the one at 12,288 gives 1 and
    // is sent.
    if (percent != self->lastPercentSent) {
        self->lastPercentSent = percent;
        emit self->owner->progressValueChanged(percent);
    }
    return self->abortRequested ? 1 : 0;
}

} // namespace conexant
