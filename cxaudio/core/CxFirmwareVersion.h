#pragma once

#include <cstdint>

namespace cxaudio {

// The chip's firmware version, most significant number first.
struct CxFirmwareVersion {
    std::uint32_t numbers[4] = {};
};

} // namespace cxaudio
