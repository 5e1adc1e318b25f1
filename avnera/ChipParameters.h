#pragma once

#include <cstdint>

namespace avnera {

// Where a chip's bootloader keeps its parameter block and download buffer in RAM.
struct ChipParameters {
    std::uint16_t parameterBlockAddress = 0;
    std::uint16_t downloadBufferAddress = 0;
};

} // namespace avnera
