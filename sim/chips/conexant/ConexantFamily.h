#pragma once

#include "sim/chips/conexant/ConexantMemoryType.h"
#include "sim/chips/conexant/ConexantRegisters.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// How the chips of one Conexant family frame their memory access reports and which memory
// types they have; a scenario names a family by its chip kind ("cx2070x").
struct ConexantFamily {
    std::string kind;
    // 0: address bits 0-7 in byte 2, bits 8-12 in the control byte, a fixed payload per memory
    // type. 1: the payload size in byte 2, the address in bytes 3 (high) and 4 (low), bit 16 as
    // control bit 0x10.
    int addressFormat = 0;
    // Every write report is answered with the bytes written, read back.
    bool answersWrites = false;
    // The report ends with the low byte of the sum of the ones' complements of bytes 1 to the
    // end of the payload.
    bool checksum = false;
    std::uint8_t writeBit = 0;
    std::uint8_t type3Bit = 0;
    std::uint8_t type0Bit = 0;
    std::uint16_t inputReportLength = 0;
    std::uint16_t outputReportLength = 0;
    std::array<ConexantMemoryType, 5> memoryTypes{};
    ConexantRegisters registers{};

    static const std::vector<std::string>& kinds();
    static std::optional<ConexantFamily> byKind(const std::string& kind);
    // A CX2070x that presents itself like a CX20562 (vendor 0x0572, product 0x1410): CX20562
    // report lengths and frames, its own report IDs and start addresses.
    ConexantFamily likeCx20562() const;
};

} // namespace sim
