#pragma once

// The program a CX20562 runs from its RAM to write its EEPROM, as S37 record lines for memory
// type 1: its body at 0x1671–0x16FE (the byte at 0x1671 is the flag the program sets once it
// runs, the code starts at 0x1672) and two jumps, at 0x15E1 and 0x166B, that hook it into the
// chip's firmware. The expected image is what the RAM holds once the program is in place: the
// area from 0x15DB filled with 0x60 but for the hooks, and the body with its flag still 0.

#include <cstdint>

namespace cxaudio {

constexpr std::uint32_t cx20562ProgramLineCount = 10;
constexpr std::uint32_t cx20562ExpectedImageLineCount = 11;

extern const char* const cx20562ProgramLines[cx20562ProgramLineCount];
extern const char* const cx20562ExpectedImageLines[cx20562ExpectedImageLineCount];

} // namespace cxaudio
