#pragma once

// The CX20562 family: one or two bytes per report, answered writes and a checksum byte.

#include "cxaudio/device/CxAudioHidDevice.h"

#include <cstdint>

namespace cxaudio {

class CxAudioHidDev20562 : public CxAudioHidDevice {
public:
    CxAudioHidDev20562(std::uint32_t deviceFlags, const CxHidInterface& mainInterface);

    std::int32_t RestartDevice() override;
    // Loads the RAM program through which the chip writes its EEPROM, once.
    std::int32_t EepromPrepareForPatch() override;
    std::int32_t EepromPatch(std::uint32_t options, const WCHAR* path,
                             CxTransferResult* result) override;
    std::int32_t GetChipVersion(BYTE* version) override;
    std::int32_t GetChipCode(std::int32_t* code) override;
    std::int32_t GetFirmwareVersion(CxFirmwareVersion* version) override;

private:
    std::int32_t FillAndCheckRam(std::uint32_t address, std::uint32_t count, BYTE value);
    std::int32_t LoadRamProgram();
    // The size code the running program reports, or -1.
    std::int32_t AwaitRamProgramReport();
    void TakeEepromFromRamProgram(std::int32_t sizeCode);
};

} // namespace cxaudio
