/*
 * Writes or verifies an EEPROM patch for two chip families that share the 's' layout.
 * PatchCx20562FamilyEeprom checks size, family and layout in turn, each step running only while
 * the status is still StatusOk, and has decide derive what must be protected or initialized.
 * Verifying then goes straight to ApplyPatch, while writing goes through writePatch, which
 * surrounds the patch with single fills in a fixed order.
 */
#include "cxaudio/eeprom/Cx20562FamilyEepromPatch.h"

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/chip/CxChipFamily.h"
#include "cxaudio/chip/EepromLayout.h"
#include "cxaudio/chip/EepromSizeCode.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/eeprom/EepromPatchChecks.h"
#include "cxaudio/s37/ApplyPatch.h"
#include "cxaudio/s37/PatchFileInfo.h"

namespace cxaudio {
namespace {

// Written over the magic byte for the time the EEPROM is being changed.
constexpr BYTE invalidMagicByte = 0xFF;

// What decide derives from the device layout and the patch file. The two initialize flags exclude
// each other, since one needs the device to have the 's' layout and the other needs it not to.
struct Decisions {
    bool protectSerialNumber = false;
    bool initializeApplicationStatus = false;
    bool initializeLayoutSignature = false;
};

// Made when writing or verifying.
Decisions decide(bool writing, const DeviceEepromLayout& device, const PatchFileInfo& info) {
    Decisions decisions;
    decisions.protectSerialNumber = SerialNumberToProtect('s', device, info);
    // The file brings a layout to a device that has none, so the application status byte has to be
    // given a starting value.
    decisions.initializeApplicationStatus = writing && !device.Has('s') && FileHasLayout(info);
    // The reverse case: the device has a layout but the file does not, so the old signature is
    // cleared.
    decisions.initializeLayoutSignature = writing && device.Has('s') && !FileHasLayout(info);
    LogDecision("EepromPatch::eepromLayoutVersion", device.signature == 's' ? device.version : 0);
    LogDecision("EepromPatch::shouldProtectSerialNumber", decisions.protectSerialNumber);
    LogDecision("EepromPatch::shouldInitializeApplicationStatus",
                decisions.initializeApplicationStatus);
    LogDecision("EepromPatch::shouldInitializeLayoutSignature",
                decisions.initializeLayoutSignature);
    // Only logged; the move is not part of the returned decisions.
    LogDecision("EepromPatch::shouldMoveSerialNumber",
                decisions.protectSerialNumber &&
                    device.serialNumberAddress != info.serialNumberAddress);
    return decisions;
}

// The EEPROM reads as invalid until its magic byte goes in last.
std::int32_t writePatch(const Cx20562PatchTarget& target, const Decisions& decisions,
                        std::uint32_t options, const WCHAR* path, CxTransferResult* result) {
    ICxAudioHidDev& device = target.device;
    // Comes first so that an interrupted write leaves the EEPROM marked invalid. Every later step
    // depends on the status so far, so after a failure the final fill with the valid magic is not
    // reached.
    std::int32_t status = FillEeprom(device, eepromMagicAddress, 1, invalidMagicByte);
    if (status == StatusOk && decisions.initializeLayoutSignature)
        status = FillEeprom(device, layoutSignatureAddress, layoutSignatureSize, 0);
    if (status == StatusOk)
        status = device.ApplyPatch(eepromMemoryType, options, path, nullptr, 0, result);
    // Done after the patch so that the size code matches the EEPROM on the device, whatever the
    // file wrote at that address.
    if (status == StatusOk && target.deviceType == DeviceType20562)
        status =
            FillEeprom(device, eepromSizeCodeAddress, 1, EepromSizeCodeOf(device.GetEepromSize()));
    if (status == StatusOk && decisions.initializeApplicationStatus)
        status = FillEeprom(device, applicationStatusAddress, 1, 0);
    if (status == StatusOk)
        status = FillEeprom(device, eepromMagicAddress, 1, validEepromMagic);
    return status;
}

// The CX20562 prepares without telling progress: the preparation patches its RAM.
std::int32_t prepareQuietly(ICxAudioHidDev& device) {
    // The previous callback is saved here and put back before returning, also when the preparation
    // fails.
    const CxProgressCallback progress = device.SetProgressCallback(nullptr, nullptr);
    const std::int32_t status = device.EepromPrepareForPatch();
    device.SetProgressCallback(nullptr, progress);
    return status;
}

} // namespace

std::int32_t PatchCx20562FamilyEeprom(const Cx20562PatchTarget& target, std::uint32_t options,
                                      const WCHAR* path, CxTransferResult* result) {
    const bool writing = options & PatchWrite;
    PatchFileInfo info;
    std::int32_t status = StatusOk;
    // True means the call is finished and status is its result. After false, status may still hold
    // an error, which is why the steps below test it.
    if (IdentifyOnly(target.device, path, options, result, info, status))
        return status;
    ICxAudioHidDev& device = target.device;
    if (status == StatusOk && writing && target.deviceType == DeviceType20562)
        status = prepareQuietly(device);
    if (status == StatusOk &&
        !PatchFitsEeprom(device.GetEepromSize(), target.eepromHighestAddress, info))
        status = StatusSizeConflict;
    // Every type other than DeviceType20562 is treated as CX2076x.
    const std::uint32_t family =
        target.deviceType == DeviceType20562 ? PatchFamilyCx20562 : PatchFamilyCx2076x;
    if (status == StatusOk && info.fileFamily != family)
        status = StatusWrongDevicePatchFile;
    DeviceEepromLayout layout;
    if (status == StatusOk)
        status = ReadDeviceEepromLayout(device, layout);
    // Runs even after a failed check, so the decisions are logged in that case too; the status
    // test below stops before they are used.
    const Decisions decisions = decide(writing, layout, info);
    if (status != StatusOk)
        return status;
    // Passes the decision on to ApplyPatch, for verifying as well as for writing.
    if (decisions.protectSerialNumber)
        options |= PatchProtectIgnoreRanges;
    if (!writing)
        return device.ApplyPatch(eepromMemoryType, options, path, nullptr, 0, result);
    return writePatch(target, decisions, options, path, result);
}

} // namespace cxaudio
