/*
 * Turns the chip code register into a chip code, and runs the inherited start-up under its own
 * device type.
 */
#include "cxaudio/families/CxAudioHidDev2089x.h"

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/core/StatusCode.h"

namespace cxaudio {
namespace {

constexpr std::int32_t chipCodeBase = 20000;

// The chip code of register value `value`: two ranges name chips of their own.
std::int32_t chipCodeOf(BYTE value) {
    // 18 gives 20612 and 24 gives 20618.
    if (value >= 18 && value <= 24)
        return value + 20594;
    // 146 gives 20892 and 153 gives 20899.
    if (value >= 146 && value <= 153)
        return value + 20746;
    // Values outside both ranges just add up: 25 gives 20025.
    return chipCodeBase + value;
}

} // namespace

CxAudioHidDev2089x::CxAudioHidDev2089x(std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDev2085x(DeviceType2089x, deviceFlags, mainInterface) {
    StartUp();
}

std::int32_t CxAudioHidDev2089x::GetChipCode(std::int32_t* code) {
    if (!code)
        return StatusInvalidPointer;
    // A failed read reports 20000, the same code as a register value of 0.
    BYTE value = 0;
    *code =
        RegisterReadByte(chipCodeRegister, &value) == StatusOk ? chipCodeOf(value) : chipCodeBase;
    return StatusOk;
}

} // namespace cxaudio
