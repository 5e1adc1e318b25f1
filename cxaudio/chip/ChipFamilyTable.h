#pragma once

// The chip families by device type, searched in this order, and their memory layouts.

#include "cxaudio/chip/CxChipFamily.h"

#include <cstdint>

namespace cxaudio {

constexpr std::int32_t chipFamilyCount = 7;

// The device type of each family: its row in the table.
enum DeviceType : std::int32_t {
    DeviceType20562 = 0,
    DeviceType2070x = 1,
    DeviceType2077x = 2,
    DeviceType2076x = 3,
    DeviceType2085x = 4,
    DeviceType2089x = 5,
    DeviceType20805 = 6,
};

// Null for a type outside 0 to chipFamilyCount - 1.
const CxChipFamily* ChipFamilyOfType(std::int32_t deviceType);

// The memory layouts, memoryTypeCount rows each: A for the CX20562 and CX2076x, B for the
// CX2070x, C (B with a one-byte EEPROM payload at start-up) for the CX2077x, CX2085x and CX2089x.
extern const CxMemoryLayout memoryLayoutA[memoryTypeCount];
extern const CxMemoryLayout memoryLayoutB[memoryTypeCount];
extern const CxMemoryLayout memoryLayoutC[memoryTypeCount];

} // namespace cxaudio
