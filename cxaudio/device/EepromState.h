#pragma once

// What a device object knows of its EEPROM once the probe has run: its size, its storage area
// and its cached configuration block. -1 stands for not known.

#include "cxaudio/core/CxEepromConfig.h"

#include <cstdint>

namespace cxaudio {

struct EepromState {
    std::int32_t size = -1;
    std::int32_t storageSize = -1;
    std::int32_t storageAddress = -1;
    CxEepromConfig config;
};

} // namespace cxaudio
