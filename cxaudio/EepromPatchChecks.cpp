/*
 * Answers what has to be known about an EEPROM patch: whether the call only identifies the file,
 * what layout the chip holds, whether the patch fits and whether the chip's serial number must
 * survive. PatchFileInfo describes the file and DeviceEepromLayout the chip; both have to be
 * filled before SerialNumberToProtect can compare them.
 */
#include "cxaudio/EepromPatchChecks.h"

#include "cxaudio/ApplyPatch.h"
#include "cxaudio/CxChipFamily.h"
#include "cxaudio/CxEepromConfig.h"
#include "cxaudio/DeclaredRecord.h"
#include "cxaudio/FormattedLog.h"
#include "cxaudio/Log.h"

namespace cxaudio {
namespace {

// Offsets in the configuration block.
constexpr std::size_t signatureOffset = 9;
constexpr std::size_t versionOffset = 10;
constexpr std::size_t applicationStatusOffset = 11;
constexpr std::size_t vendorIdOffset = 12;
constexpr std::size_t productIdOffset = 14;
constexpr std::size_t serialNumberOffset = 24;
constexpr std::uint8_t validSerialNumber = 0x01;

// Low byte first: bytes 0x34, 0x12 give 0x1234. The byte after `offset` is read too.
std::uint16_t wordAt(const BYTE* block, std::size_t offset) {
    return static_cast<std::uint16_t>(block[offset] | block[offset + 1] << 8);
}

} // namespace

bool IdentifyOnly(ICxAudioHidDev& device, const WCHAR* path, std::uint32_t options,
                  CxTransferResult* result, PatchFileInfo& info, std::int32_t& status) {
    status = device.GetPatchInfo(path, &info);
    // Either option means more work follows, so this returns false even if GetPatchInfo failed;
    // the caller has to look at `status` as well.
    if (options & (PatchWrite | PatchVerify))
        return false;
    CopyToDeclaredSize(info, result);
    return true;
}

std::int32_t ReadDeviceEepromLayout(ICxAudioHidDev& device, DeviceEepromLayout& layout) {
    BYTE block[CxEepromConfig::blockSize] = {};
    const std::int32_t status =
        device.EepromRead(CxEepromConfig::blockAddress, sizeof block, block, sizeof block, nullptr);
    // On a failed read `layout` keeps what the caller passed in.
    if (status != 0)
        return status;
    layout.signature = static_cast<char>(block[signatureOffset]);
    layout.version = block[versionOffset];
    layout.applicationStatus = block[applicationStatusOffset];
    layout.vendorId = wordAt(block, vendorIdOffset);
    layout.productId = wordAt(block, productIdOffset);
    layout.serialNumberAddress = wordAt(block, serialNumberOffset);
    return status;
}

bool PatchFitsEeprom(std::int32_t eepromSize, std::uint32_t eepromHighestAddress,
                     const PatchFileInfo& info) {
    // The sign test comes first: a size of -1 cast to unsigned becomes 0xFFFFFFFF, which nearly
    // every address is below.
    return eepromSize > 0 && info.highestAddress < static_cast<std::uint32_t>(eepromSize) &&
           info.highestAddress < eepromHighestAddress;
}

bool FileHasLayout(const PatchFileInfo& info) {
    return (info.layoutSignature == 's' || info.layoutSignature == 'S') && info.layoutVersion != 0;
}

bool SerialNumberToProtect(char deviceSignature, const DeviceEepromLayout& device,
                           const PatchFileInfo& info) {
    // Bit 0 of the status byte and a non-zero address show that the chip holds a serial number;
    // differing vendor or product IDs end the protection.
    return device.Has(deviceSignature) && FileHasLayout(info) &&
           (device.applicationStatus & validSerialNumber) && device.serialNumberAddress != 0 &&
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
