#pragma once

// What EepromPatch of every family looks at before it patches: the layout the device's EEPROM
// holds, whether the file fits the EEPROM, and the decisions it logs.

#include "cxaudio/interfaces/ICxAudioHidDev.h"
#include "cxaudio/s37/PatchFileInfo.h"

#include <cstdint>

namespace cxaudio {

// From the EEPROM's configuration block at address 32.
struct DeviceEepromLayout {
    char signature = 0;
    std::uint8_t version = 0;
    std::uint8_t applicationStatus = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t serialNumberAddress = 0;

    // A layout is there when its signature is `signatureWanted` with a version.
    bool Has(char signatureWanted) const { return signature == signatureWanted && version != 0; }
};

// Identifies the file into `info`, its outcome into `status`. Without writing or verifying that
// is all EepromPatch does: the caller's record (then a PatchFileInfo) takes `info`, and this
// answers true.
bool IdentifyOnly(ICxAudioHidDev& device, const WCHAR* path, std::uint32_t options,
                  CxTransferResult* result, PatchFileInfo& info, std::int32_t& status);

std::int32_t ReadDeviceEepromLayout(ICxAudioHidDev& device, DeviceEepromLayout& layout);

// A file whose highest address lies inside an EEPROM of known size and inside what the EEPROM
// memory type reaches.
bool PatchFitsEeprom(std::int32_t eepromSize, std::uint32_t eepromHighestAddress,
                     const PatchFileInfo& info);

// The file carries a layout: signature "s" or "S" with a version.
bool FileHasLayout(const PatchFileInfo& info);

// The device's serial number stays when the device has a layout with signature
// `deviceSignature`, the file has one too, the device's serial number is valid and programmed,
// and the file is for the same vendor and product.
bool SerialNumberToProtect(char deviceSignature, const DeviceEepromLayout& device,
                           const PatchFileInfo& info);

void LogDecision(const char* name, std::int32_t value);

// Writes `count` copies of `value` into the EEPROM.
std::int32_t FillEeprom(ICxAudioHidDev& device, std::uint32_t address, std::uint32_t count,
                        BYTE value);

} // namespace cxaudio
