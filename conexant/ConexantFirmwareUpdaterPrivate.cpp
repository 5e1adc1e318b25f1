#include "conexant/ConexantFirmwareUpdaterPrivate.h"

#include "conexant/ConexantFirmwareUpdater.h"
#include "conexant/ConsoleErrorText.h"
#include "cxaudio/ChipFamilyTable.h"
#include "cxaudio/CurrentDevice.h"
#include "cxaudio/CxChipFamily.h"
#include "cxaudio/GetPatchFileInfo.h"
#include "cxaudio/StatusCode.h"
#include "updater/FlashingErrorCode.h"

#include <string>

namespace conexant {

namespace {

// Write and verify.
constexpr std::uint32_t writeAndVerify = 3;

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
    patchInfo = std::make_unique<cxaudio::PatchFileInfo>();
    if (cxaudio::GetPatchFileInfo(wide(firmwarePath).c_str(), patchInfo.get()) != cxaudio::StatusOk)
        return false;
    return patchInfo->productId == target.pid || patchInfo->vendorId == target.vid;
}

bool ConexantFirmwareUpdaterPrivate::connectDevice() {
    device.reset();
    std::int32_t status = cxaudio::StatusOk;
    cxaudio::ICxAudioHidDev* connected =
        cxaudio::ConnectDeviceByIds(target.vid, target.pid, &status);
    if (connected)
        device.reset(connected, [](cxaudio::ICxAudioHidDev* held) { held->Release(); });
    return status == cxaudio::StatusOk && device;
}

bool ConexantFirmwareUpdaterPrivate::readDeviceInfo() {
    deviceInfo = std::make_unique<cxaudio::CxHidInterface>();
    return device->GetDeviceInfo(deviceInfo.get()) == cxaudio::StatusOk;
}

bool ConexantFirmwareUpdaterPrivate::upgrade() {
    emit owner->progressRangeChanged(0, 100);
    emit owner->progressValueChanged(0);
    lastPercentSent = 0;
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
    device->SetProgressCallback(this, nullptr);
    if (status == cxaudio::StatusOk)
        return true;
    reportPatchFailure(status);
    return false;
}

std::int32_t ConexantFirmwareUpdaterPrivate::prepareSfsUpgrade() {
    return cxaudio::StatusFeatureNotImplemented;
}

void ConexantFirmwareUpdaterPrivate::reportPatchFailure(std::int32_t status) {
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
    auto* self = static_cast<ConexantFirmwareUpdaterPrivate*>(context);
    const int percent = self->progress->percentAfter(processed);
    if (percent != self->lastPercentSent) {
        self->lastPercentSent = percent;
        emit self->owner->progressValueChanged(percent);
    }
    return self->abortRequested ? 1 : 0;
}

} // namespace conexant
