/*
 * Fits the common HID device to a chip family that is patched by the CX20562 routine and
 * identified through its registers. The constructor opens the EEPROM for writing and then lets
 * AutoConfigure fill the object's state. The version and code queries read the chip anew on each
 * call and do not depend on that state.
 */
#include "cxaudio/families/CxAudioHidDev2076x.h"

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/chip/CxChipFamily.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/eeprom/Cx20562FamilyEepromPatch.h"
#include "cxaudio/families/ChipVersionRegister.h"

namespace cxaudio {
namespace {

constexpr std::uint32_t chipCodeRegister = 0x1005;
// Bit 0 tells the CX20763 from the CX20762.
constexpr std::uint32_t variantRegister = 7;
constexpr std::uint32_t chipVersionRegister = 0x1002;
constexpr std::int32_t chipCodeBase = 20760;

BYTE chipVersionOf(BYTE value) {
    switch (value) {
    case 0:
        return 0xA0;
    case 1:
        return 0xB1;
    case 2:
        return 0xB2;
    // Register values other than 0, 1 and 2 come out as 0xFF.
    default:
        return 0xFF;
    }
}

} // namespace

CxAudioHidDev2076x::CxAudioHidDev2076x(std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDevice(*ChipFamilyOfType(DeviceType2076x), deviceFlags, mainInterface) {
    // The bit is added to those from the family's layout, so the access already granted there
    // remains.
    Memory().Layout(eepromMemoryType).accessBits |= MemoryWritable;
    // A constructor has no status to give; the object tells what it found through its state.
    AutoConfigure();
}

std::int32_t CxAudioHidDev2076x::EepromPatch(std::uint32_t options, const WCHAR* path,
                                             CxTransferResult* result) {
    const Cx20562PatchTarget target{*this, DeviceType2076x,
                                    Memory().HighestAddress(eepromMemoryType)};
    return PatchCx20562FamilyEeprom(target, options, path, result);
}

std::int32_t CxAudioHidDev2076x::GetChipVersion(BYTE* version) {
    return ReadChipVersionRegister(*this, chipVersionRegister, chipVersionOf, version);
}

std::int32_t CxAudioHidDev2076x::GetChipCode(std::int32_t* code) {
    if (!code)
        return StatusInvalidPointer;
    *code = chipCodeBase;
    // The base code is stored before any read, so a failed read still returns 20760 with StatusOk.
    BYTE value = 0;
    if (RegisterReadByte(chipCodeRegister, &value) != StatusOk)
        return StatusOk;
    // The register is read as a signed number.
    const auto signedValue = static_cast<std::int8_t>(value);
    // Values outside 0 to 4 keep 20760; 0xFF, for instance, counts as -1.
    if (signedValue == 0) {
        *code = 20765;
    } else if (signedValue >= 1 && signedValue <= 4) {
        BYTE variant = 0;
        // If the variant cannot be read, the answer is 20762.
        const bool read = RegisterReadByte(variantRegister, &variant) == StatusOk;
        *code = read && (variant & 1) ? 20763 : 20762;
    }
    return StatusOk;
}

} // namespace cxaudio
