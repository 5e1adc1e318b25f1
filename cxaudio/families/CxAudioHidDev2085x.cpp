/*
 * Builds the device object, configures its EEPROM on the way, and derives the chip code by adding
 * one register byte to a base number.
 */
#include "cxaudio/families/CxAudioHidDev2085x.h"

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/core/StatusCode.h"

namespace cxaudio {
namespace {

constexpr std::int32_t chipCodeBase = 20850;

} // namespace

CxAudioHidDev2085x::CxAudioHidDev2085x(std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDev2085x(DeviceType2085x, deviceFlags, mainInterface) {
    // The delegated constructor leaves the start-up out, so a family built on this one runs it
    // once, from its own constructor.
    StartUp();
}

CxAudioHidDev2085x::CxAudioHidDev2085x(std::int32_t deviceType, std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDev2077x(deviceType, deviceFlags, mainInterface) {}

void CxAudioHidDev2085x::StartUp() {
    // An EEPROM that could not be configured keeps its single-byte frames.
    if (AutoConfigure() == StatusOk)
        Memory().Layout(eepromMemoryType).maxPayload = fullEepromPayload;
}

std::int32_t CxAudioHidDev2085x::GetChipCode(std::int32_t* code) {
    if (!code)
        return StatusInvalidPointer;
    BYTE value = 0;
    // A failed read still returns StatusOk, with the bare base 20850; a register value of 2 gives
    // 20852.
    const bool read = RegisterReadByte(chipCodeRegister, &value) == StatusOk;
    *code = chipCodeBase + (read ? value : 0);
    return StatusOk;
}

} // namespace cxaudio
