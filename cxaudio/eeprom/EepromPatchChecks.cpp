/*
 * Gathers and compares the facts on which an EEPROM patch is decided. IdentifyOnly fills the
 * record of the file and ReadDeviceEepromLayout that of the device; PatchFitsEeprom, FileHasLayout
 * and SerialNumberToProtect then judge those records without going back to the device. FillEeprom
 * is the one function here that asks for a change to the EEPROM.
 */
#include "cxaudio/eeprom/EepromPatchChecks.h"

#include "cxaudio/chip/CxChipFamily.h"
#include "cxaudio/chip/EepromLayout.h"
#include "cxaudio/core/CxEepromConfig.h"
#include "cxaudio/core/DeclaredRecord.h"
#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/s37/ApplyPatch.h"

namespace cxaudio {

bool IdentifyOnly(ICxAudioHidDev& device, const WCHAR* path, std::uint32_t options,
                  CxTransferResult* result, PatchFileInfo& info, std::int32_t& status) {
    // The status is set on both ways out, so a caller that goes on to patch must look at it before
    // it relies on `info`.
    status = device.GetPatchInfo(path, &info);
    if (options & (PatchWrite | PatchVerify))
        return false;
    CopyToDeclaredSize(info, result);
    return true;
}

std::int32_t ReadDeviceEepromLayout(ICxAudioHidDev& device, DeviceEepromLayout& layout) {
    BYTE block[CxEepromConfig::blockSize] = {};
    const std::int32_t status =
        device.EepromRead(CxEepromConfig::blockAddress, sizeof block, block, sizeof block, nullptr);
    // On a failed read `layout` keeps what it held; a fresh one has version 0 and so counts as no
    // layout.
    if (status != 0)
        return status;
    layout.signature = static_cast<char>(block[layoutSignatureOffset]);
    layout.version = block[layoutVersionOffset];
    layout.applicationStatus = block[applicationStatusOffset];
    layout.vendorId = BlockWord(block, vendorIdOffset);
    layout.productId = BlockWord(block, productIdOffset);
    layout.serialNumberAddress = BlockWord(block, serialNumberPointerOffset);
    return status;
}

bool PatchFitsEeprom(std::int32_t eepromSize, std::uint32_t eepromHighestAddress,
                     const PatchFileInfo& info) {
    // The size is tested first because an unknown size of -1 would become 0xFFFFFFFF in the cast
    // and let nearly every address pass. With 8192 bytes, address 8191 fits and 8192 does not.
    return eepromSize > 0 && info.highestAddress < static_cast<std::uint32_t>(eepromSize) &&
           info.highestAddress < eepromHighestAddress;
}

bool FileHasLayout(const PatchFileInfo& info) {
    return HasLayout(info.layoutSignature, info.layoutVersion);
}

bool SerialNumberToProtect(char deviceSignature, const DeviceEepromLayout& device,
                           const PatchFileInfo& info) {
    return device.Has(deviceSignature) && FileHasLayout(info) &&
           (device.applicationStatus & serialNumberValid) && device.serialNumberAddress != 0 &&
           device.vendorId == info.vendorId && device.productId == info.productId;
}

void LogDecision(const char* name, std::int32_t value) {
    LogValue(LogS37, name, value);
}

std::int32_t FillEeprom(ICxAudioHidDev& device, std::uint32_t address, std::uint32_t count,
                        BYTE value) {
    return device.MemoryFill(eepromMemoryType, address, count, value);
}

} // namespace cxaudio
