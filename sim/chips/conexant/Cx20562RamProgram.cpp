#include "sim/chips/conexant/Cx20562RamProgram.h"

#include <array>

namespace sim {
namespace {

constexpr std::uint8_t longJump = 0x02;
constexpr std::uint8_t magicByte = 0x4C;

struct Hook {
    std::uint32_t address;
    std::array<std::uint8_t, 3> jump;
};

constexpr Hook hooks[] = {{0x15E1, {longJump, 0x16, 0x6B}}, {0x166B, {longJump, 0x16, 0x72}}};

// The EEPROM's size as its header tells it: 2^(code + 8) bytes.
std::uint8_t sizeCodeOf(std::size_t size) {
    std::uint8_t code = 0;
    while (code < 23 && (std::size_t{256} << code) < size)
        ++code;
    return code;
}

} // namespace

bool Cx20562RamProgram::Hooked(const Memory& ram) {
    for (const Hook& hook : hooks) {
        std::array<std::uint8_t, 3> held{};
        if (!ram.read(hook.address, held) || held != hook.jump)
            return false;
    }
    return true;
}

void Cx20562RamProgram::Run(Memory& ram, std::size_t eepromSize) {
    const std::uint8_t running = 1;
    ram.write(runningFlag, std::span(&running, 1));
    const std::array<std::uint8_t, 3> found{magicByte, magicByte, sizeCodeOf(eepromSize)};
    ram.write(report, found);
}

} // namespace sim
