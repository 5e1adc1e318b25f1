#pragma once

#include "sim/chips/Memory.h"

#include <cstdint>

namespace sim {

// The bootloader's parameter block as it stands in RAM when an erase or commit arrives.
struct AvneraParameterBlock {
    static constexpr std::size_t size = 24;
    static constexpr std::size_t statusOffset = 10;

    std::uint8_t memoryType = 0;
    std::uint32_t flashAddress = 0;
    std::uint16_t ramAddress = 0;
    // Bytes to commit, or sectors to erase.
    std::uint16_t length = 0;
    // Cleared by the program before a commit; the chip leaves the committed length there.
    std::uint16_t status = 0;
    std::uint32_t deviceSize = 0;
    // Bits 4 and 5 of the image header's second byte, in place.
    std::uint8_t memoryFlags = 0;
    std::uint16_t pageSize = 0;
    std::uint32_t sectorSize = 0;

    // `ram` must hold the whole block at `address`.
    static AvneraParameterBlock read(const Memory& ram, std::uint16_t address);
};

} // namespace sim
