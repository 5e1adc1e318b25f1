#pragma once

#include "sim/chips/Memory.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The program a CX20562 runs from its RAM to write its EEPROM. The chip's own firmware jumps to
// it once both of its hooks hold their jumps (an 8051 LJMP each): 0x15E1–0x15E3 into the hook
// at 0x166B, and 0x166B–0x166D on to the program's entry at 0x1672. Running, it marks itself at
// 0x1671 (1) and reports the EEPROM it found at 0x166E: 0x4C, 0x4C and the size code; from
// then on the EEPROM takes writes. It starts only in RAM the program prepared since the chip
// powered on: 0x60 in 0x15DB-0x166D around the hooks, 0 in 0xF30-0xF37 and 0xFF in
// 0x166E-0x1670, where the program then reads its report.
class Cx20562RamProgram {
public:
    static constexpr std::uint32_t runningFlag = 0x1671;
    static constexpr std::uint32_t report = 0x166E;

    // Whether the hooks in `ram` (memory type 1) hold the jumps that start the program.
    static bool Hooked(const Memory& ram);
    // What of the RAM around the program is not prepared, or empty; `written` tells the bytes
    // written since the chip powered on.
    static std::string Unprepared(const Memory& ram, const std::vector<bool>& written);
    // What the program does when it starts, for an EEPROM of `eepromSize` bytes.
    static void Run(Memory& ram, std::size_t eepromSize);
};

} // namespace sim
