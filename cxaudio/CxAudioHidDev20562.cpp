#include "cxaudio/CxAudioHidDev20562.h"

#include "cxaudio/ChipFamilyTable.h"
#include "cxaudio/StatusCode.h"

namespace cxaudio {
namespace {

constexpr std::uint32_t restartRegister = 0x1671;
constexpr std::uint32_t restartBit = 7;
constexpr std::int32_t chipCode = 20562;
constexpr BYTE chipVersion = 0xB0;
// Its firmware has no version registers: every CX20562 runs this one.
constexpr CxFirmwareVersion firmwareVersion{{0, 51, 0, 0}};

} // namespace

CxAudioHidDev20562::CxAudioHidDev20562(std::uint32_t deviceFlags,
                                       const CxHidInterface& mainInterface)
    : CxAudioHidDevice(*ChipFamilyOfType(DeviceType20562), deviceFlags, mainInterface) {
    // The start-up reads register 0 once; its value is not used.
    BYTE first = 0;
    RegisterReadByte(0, &first);
    // A constructor has no status to give; the object tells what it found through its state.
    AutoConfigure();
}

std::int32_t CxAudioHidDev20562::RestartDevice() {
    if (!restartRequired_)
        return StatusFeatureNotImplemented;
    return RegisterSetBit(restartRegister, restartBit);
}

std::int32_t CxAudioHidDev20562::GetChipVersion(BYTE* version) {
    if (!version)
        return StatusInvalidPointer;
    *version = chipVersion;
    return StatusOk;
}

std::int32_t CxAudioHidDev20562::GetChipCode(std::int32_t* code) {
    if (!code)
        return StatusInvalidPointer;
    *code = chipCode;
    return StatusOk;
}

std::int32_t CxAudioHidDev20562::GetFirmwareVersion(CxFirmwareVersion* version) {
    if (!version)
        return StatusInvalidPointer;
    *version = firmwareVersion;
    return StatusOk;
}

} // namespace cxaudio
