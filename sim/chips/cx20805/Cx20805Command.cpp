/*
 * Decodes a raw command payload into an ID, a module and data words, or into an error text that
 * leaves the data empty.
 */
#include "sim/chips/cx20805/Cx20805Command.h"

#include "sim/chips/HexNumber.h"

namespace sim {
namespace {

constexpr std::uint32_t readyBit = 0x80000000;

std::uint32_t wordAt(std::span<const std::uint8_t> bytes, std::size_t index) {
    const auto word = bytes.subspan(index * 4, 4);
    return std::uint32_t{word[0]} | std::uint32_t{word[1]} << 8 | std::uint32_t{word[2]} << 16 |
           std::uint32_t{word[3]} << 24;
}

} // namespace

Cx20805Command Cx20805Command::parse(std::span<const std::uint8_t> payload) {
    Cx20805Command command;
    const std::uint32_t header = wordAt(payload, 0);
    // The ID goes in before the checks because the error texts call name(). Header 0x010E0003, for
    // instance, gives ID 0x10E and count 3.
    command.id = static_cast<std::uint16_t>((header >> 16) & 0x7FFF);
    command.module = wordAt(payload, 1);
    const std::uint16_t count = header & 0xFFFF;
    if (header & readyBit) {
        command.error = command.name() + " with the ready bit set";
    } else if (count > largestDataWords) {
        command.error = command.name() + " with " + std::to_string(count) + " data words";
    } else {
        // The data starts at word 2; the limit of 13 words keeps the last read, word 14, inside
        // the 60 bytes.
        for (std::size_t i = 0; i < count; ++i)
            command.data.push_back(wordAt(payload, 2 + i));
    }
    return command;
}

std::uint32_t Cx20805Command::word(std::size_t index) const {
    return index < data.size() ? data[index] : 0;
}

std::string Cx20805Command::name() const {
    return "command " + hexNumber(id, 3);
}

} // namespace sim
