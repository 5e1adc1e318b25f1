#pragma once

#include "sim/chips/conexant/ConexantFamily.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace sim {

// A memory access report as a Conexant chip of a family reads it: report ID, control byte (the
// write bit, the bits marking memory types 0 and 3, and address bits or options by the family's
// address format), address bytes, the payload of a write, and the checksum if the family has one.
// Without a marking bit a frame reaches memory type 1, or type 2 beyond type 1's addresses. The
// frame is checked against the report's length, never read past it.
struct ConexantFrame {
    bool write = false;
    std::size_t memoryType = 1;
    std::uint32_t address = 0;
    std::size_t count = 0;
    // The bytes a write carries.
    std::span<const std::uint8_t> payload;
    // Empty for a well-formed frame, else what is wrong with it.
    std::string error;

    static ConexantFrame parse(const ConexantFamily& family, std::span<const std::uint8_t> report);
};

} // namespace sim
