#pragma once

#include "sim/chips/Memory.h"
#include "sim/chips/conexant/ConexantFamily.h"

#include <array>
#include <chrono>
#include <cstddef>

namespace sim {

// How a Conexant chip's firmware handles its EEPROM, as it finds it when it powers on or
// restarts: whether a write needs the preparation first, the most bytes a write frame may carry,
// and how long the EEPROM stays busy after a write or a read request before it takes the next
// frame. An erased EEPROM (0xFF in bytes 0 and 1) holds nothing the firmware runs from: the
// chip leaves it to the program unguarded and keeps pace with it by itself.
struct ConexantEepromHandling {
    bool preparationNeeded = false;
    std::size_t largestWrite = 1;
    std::chrono::microseconds busyAfterWrite{0};
    std::chrono::microseconds busyAfterRead{0};

    static ConexantEepromHandling atPowerOn(const ConexantFamily& family,
                                            const std::array<Memory, 5>& memories);
};

} // namespace sim
