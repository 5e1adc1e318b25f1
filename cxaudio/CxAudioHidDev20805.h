#pragma once

// The CX20805 family: an SPI flash behind a command channel instead of memory access frames.

#include "cxaudio/CxAudioHidDevice.h"

#include <cstdint>

namespace cxaudio {

class CxAudioHidDev20805 : public CxAudioHidDevice {
public:
    CxAudioHidDev20805(std::uint32_t deviceFlags, const CxHidInterface& mainInterface);
};

} // namespace cxaudio
