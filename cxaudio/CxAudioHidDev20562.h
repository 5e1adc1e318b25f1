#pragma once

// The CX20562 family: one or two bytes per report, answered writes and a checksum byte.

#include "cxaudio/CxAudioHidDevice.h"

#include <cstdint>

namespace cxaudio {

class CxAudioHidDev20562 : public CxAudioHidDevice {
public:
    CxAudioHidDev20562(std::uint32_t deviceFlags, const CxHidInterface& mainInterface);

    std::int32_t RestartDevice() override;
    std::int32_t GetChipVersion(BYTE* version) override;
    std::int32_t GetChipCode(std::int32_t* code) override;
    std::int32_t GetFirmwareVersion(CxFirmwareVersion* version) override;

private:
    // Its EEPROM takes writes only through a program loaded into its RAM, which the first
    // preparation for a patch loads.
    bool eepromPreparationPending_ = true;
};

} // namespace cxaudio
