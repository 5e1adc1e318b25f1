#pragma once

// The CX2076x family: framed like the CX20562, with a writable EEPROM.

#include "cxaudio/device/CxAudioHidDevice.h"

#include <cstdint>

namespace cxaudio {

class CxAudioHidDev2076x : public CxAudioHidDevice {
public:
    CxAudioHidDev2076x(std::uint32_t deviceFlags, const CxHidInterface& mainInterface);

    std::int32_t EepromPatch(std::uint32_t options, const WCHAR* path,
                             CxTransferResult* result) override;
    std::int32_t GetChipVersion(BYTE* version) override;
    std::int32_t GetChipCode(std::int32_t* code) override;
};

} // namespace cxaudio
