/*
 * Plays the RAM program's part in an EEPROM update by looking only at RAM contents; no 8051 code
 * is executed. Hooked tells whether the jumps are in place, Unprepared checks the RAM around them,
 * and Run leaves the marks of a started program. Unprepared has to come before Run, whose report
 * overwrites the 0xFF bytes it looks for.
 */
#include "sim/chips/conexant/Cx20562RamProgram.h"

#include "sim/chips/HexNumber.h"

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

struct Fill {
    std::uint32_t address;
    std::uint32_t count;
    std::uint8_t value;
};

// Written before the hooks, which then lie inside the first fill.
constexpr Fill fills[] = {{0x15DB, 147, 0x60}, {0xF30, 8, 0x00}, {0x166E, 3, 0xFF}};

bool inHook(std::uint32_t address) {
    for (const Hook& hook : hooks) {
        if (address >= hook.address && address - hook.address < hook.jump.size())
            return true;
    }
    return false;
}

// The hooks' own bytes are skipped, since the jumps have replaced the fill there. A byte that
// merely happens to hold the value does not count unless it was written.
bool filled(const Memory& ram, const std::vector<bool>& written, const Fill& fill) {
    for (std::uint32_t address = fill.address; address < fill.address + fill.count; ++address) {
        std::uint8_t value = 0;
        if (inHook(address))
            continue;
        if (address >= written.size() || !written[address] ||
            !ram.read(address, std::span(&value, 1)) || value != fill.value)
            return false;
    }
    return true;
}

// The EEPROM's size as its header tells it: 2^(code + 8) bytes.
std::uint8_t sizeCodeOf(std::size_t size) {
    // Sizes between two powers are rounded up: 65536 bytes give code 8 (256 << 8), 65537 give 9.
    // The cap of 23 bounds the shift.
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

std::string Cx20562RamProgram::Unprepared(const Memory& ram, const std::vector<bool>& written) {
    for (const Fill& fill : fills) {
        if (!filled(ram, written, fill))
            return std::to_string(fill.count) + " bytes from " + hexNumber(fill.address, 4) +
                   " not filled with " + hexNumber(fill.value, 2);
    }
    return {};
}

void Cx20562RamProgram::Run(Memory& ram, std::size_t eepromSize) {
    const std::uint8_t running = 1;
    ram.write(runningFlag, std::span(&running, 1));
    const std::array<std::uint8_t, 3> found{magicByte, magicByte, sizeCodeOf(eepromSize)};
    ram.write(report, found);
}

} // namespace sim
