/*
 * Writes or verifies an EEPROM patch for the chip families with the 'S' layout.
 * PatchCx2070xFamilyEeprom first checks file type, size and layout without writing, then prepares
 * the device, clears an outdated layout signature, applies the patch and finally removes an old
 * RAM patch. The status is threaded through these steps, so the first failure skips the remaining
 * ones.
 */
#include "cxaudio/eeprom/Cx2070xFamilyEepromPatch.h"

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/chip/CxChipFamily.h"
#include "cxaudio/chip/EepromLayout.h"
#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/eeprom/EepromPatchChecks.h"
#include "cxaudio/s37/ApplyPatch.h"
#include "cxaudio/s37/PatchFileInfo.h"

namespace cxaudio {
namespace {

constexpr std::uint32_t patchableAreaEndAddress = 15;

// The file types one device type takes and the message for others. Where just one type is taken,
// both fields hold it, so the comparison needs no special case.
struct FamilyRule {
    const char* wrongTypeText;
    PatchFileType accepted;
    // A second type the family takes, or the same again.
    PatchFileType alsoAccepted;
};

bool familyCheckPasses(const Cx2070xPatchTarget& target, std::uint32_t fileType) {
    FamilyRule rule{};
    switch (target.deviceType) {
    case DeviceType2070x:
        // An older CX2070x takes both firmware and patch files; the other variant takes patch
        // files only.
        rule = target.olderCx2070x
                   ? FamilyRule{"EepromPatch(CX2070x): Incompatible patch file type",
                                PatchTypeCx2070xFirmware, PatchTypeCx2070xPatch}
                   : FamilyRule{"EepromPatch(CX2070x-21Z): Incompatible patch file type",
                                PatchTypeCx2070xPatch, PatchTypeCx2070xPatch};
        break;
    case DeviceType2077x:
        rule = {"EepromPatch(CX2077x): Incompatible patch file type", PatchTypeCx2077x,
                PatchTypeCx2077x};
        break;
    case DeviceType2085x:
        rule = {"EepromPatch(CX2085x): Incompatible patch file type", PatchTypeCx2085x,
                PatchTypeCx2085x};
        break;
    case DeviceType2089x:
        rule = {"EepromPatch(CX2089x): Incompatible patch file type", PatchTypeCx2089x,
                PatchTypeCx2089x};
        break;
    default:
        // An unknown device type is refused before the file type is looked at, and the caller
        // reports it as a wrong patch file, like a mismatch.
        LogMessage(LogS37 | LogError, "EepromPatch(Unknown): Unknown device type");
        return false;
    }
    if (fileType == rule.accepted || fileType == rule.alsoAccepted)
        return true;
    LogMessage(LogS37 | LogError, rule.wrongTypeText);
    return false;
}

// An older CX2070x takes a patch only above its own layout, and only into the area its
// EEPROM leaves for patches.
std::int32_t checkPatchArea(const Cx2070xPatchTarget& target, const DeviceEepromLayout& device,
                            const PatchFileInfo& info) {
    // The layout must be 'S' with version 2 or higher; version 1 is refused just like a missing
    // layout.
    if (!device.Has('S') || device.version <= 1)
        return StatusWrongFirmwarePatchFile;
    WORD areaEnd = 0;
    if (const std::int32_t status = target.device.EepromReadWord(patchableAreaEndAddress, &areaEnd);
        status != StatusOk)
        return status;
    // The end is exclusive. If the word read is 0x1000, a file reaching 0x0FFF fits and one
    // reaching 0x1000 is a size conflict.
    return info.highestAddress < areaEnd ? StatusOk : StatusSizeConflict;
}

// A firmware file replaces whatever RAM patch the EEPROM held.
std::int32_t invalidateOldRamPatch(ICxAudioHidDev& device) {
    BYTE held[ramPatchSize] = {};
    if (const std::int32_t status =
            device.EepromRead(ramPatchAddress, ramPatchSize, held, ramPatchSize, nullptr);
        status != StatusOk)
        return status;
    // Only the first byte tells whether a patch is present. Without the mark nothing is written,
    // which spares the EEPROM a needless write.
    if (held[0] != ramPatchMark)
        return StatusOk;
    // Clears the whole area, not just the mark.
    const std::int32_t status = FillEeprom(device, ramPatchAddress, ramPatchSize, 0);
    if (status == StatusOk)
        LogText(LogS37, "EepromPatch", "Invalidated old FW patch for CX2070x (RAM) device");
    return status;
}

} // namespace

std::int32_t PatchCx2070xFamilyEeprom(const Cx2070xPatchTarget& target, std::uint32_t options,
                                      const WCHAR* path, CxTransferResult* result) {
    PatchFileInfo info;
    std::int32_t status = StatusOk;
    // True ends the call with the status set by IdentifyOnly. False lets it go on, possibly with
    // an error already in status, hence the tests that follow.
    if (IdentifyOnly(target.device, path, options, result, info, status))
        return status;
    ICxAudioHidDev& device = target.device;
    const bool writing = options & PatchWrite;
    if (status == StatusOk && !familyCheckPasses(target, info.fileType))
        status = StatusWrongDevicePatchFile;
    if (status == StatusOk &&
        !PatchFitsEeprom(device.GetEepromSize(), target.eepromHighestAddress, info))
        status = StatusSizeConflict;
    // Keeps its default contents when an earlier check failed. The decisions below are then still
    // computed and logged, but the call returns before acting on them.
    DeviceEepromLayout layout;
    if (status == StatusOk)
        status = ReadDeviceEepromLayout(device, layout);
    // Applies only to writing a patch file to an older CX2070x. Firmware files, verification and
    // the other device types skip the area check.
    if (status == StatusOk && writing && info.fileType == PatchTypeCx2070xPatch &&
        target.deviceType == DeviceType2070x && target.olderCx2070x)
        status = checkPatchArea(target, layout, info);
    // Does not depend on writing, so a verification runs ApplyPatch with the same protection as
    // the write did.
    const bool protectSerialNumber = SerialNumberToProtect('S', layout, info);
    // A firmware file without a layout version is about to replace contents that have an 'S'
    // layout, so the signature left on the device would no longer be true.
    const bool initializeLayoutSignature = writing && info.fileType == PatchTypeCx2070xFirmware &&
                                           layout.Has('S') && info.layoutVersion == 0;
    LogDecision("EepromPatch::eepromLayoutVersion", layout.signature == 'S' ? layout.version : 0);
    LogDecision("EepromPatch::shouldProtectSerialNumber", protectSerialNumber);
    LogDecision("EepromPatch::shouldInitializeLayoutSignature", initializeLayoutSignature);
    if (status != StatusOk)
        return status;
    // Placed after all the checks, so a refused file leaves the device unprepared and unchanged.
    if (writing)
        status = device.EepromPrepareForPatch();
    // Cleared before the patch is applied, so that whatever the file itself writes at this address
    // is kept.
    if (status == StatusOk && initializeLayoutSignature)
        status = FillEeprom(device, layoutSignatureAddress, layoutSignatureSize, 0);
    if (protectSerialNumber)
        options |= PatchProtectIgnoreRanges;
    if (status == StatusOk)
        status = device.ApplyPatch(eepromMemoryType, options, path, nullptr, 0, result);
    // Comes last, and only after the firmware went in: if applying it failed, the old RAM patch is
    // not touched by this step.
    if (status == StatusOk && writing && info.fileType == PatchTypeCx2070xFirmware)
        status = invalidateOldRamPatch(device);
    return status;
}

} // namespace cxaudio
