#pragma once

// The CX20562 family: one or two bytes per report, answered writes and a checksum byte.

#include "cxaudio/CxAudioHidDevice.h"

#include <cstdint>

namespace cxaudio {

class CxAudioHidDev20562 : public CxAudioHidDevice {
public:
    CxAudioHidDev20562(std::uint32_t deviceFlags, const CxHidInterface& mainInterface);
};

} // namespace cxaudio
