/*
 * Builds replies and lays them out as the chip's little-endian report, with the status sharing the
 * header word with the command ID.
 */
#include "sim/chips/cx20805/Cx20805Reply.h"

#include "sim/chips/cx20805/Cx20805Command.h"

namespace sim {
namespace {

void putWord(std::array<std::uint8_t, 60>& bytes, std::size_t index, std::uint32_t word) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[index * 4 + i] = static_cast<std::uint8_t>(word >> (8 * i));
}

} // namespace

Cx20805Reply Cx20805Reply::words(std::vector<std::uint32_t> data) {
    const auto count = static_cast<std::int16_t>(data.size());
    return {count, std::move(data)};
}

std::array<std::uint8_t, 60> Cx20805Reply::payload(const Cx20805Command& command,
                                                   bool ready) const {
    std::array<std::uint8_t, 60> bytes{};
    const std::uint32_t id = std::uint32_t{command.id} << 16;
    if (!ready) {
        putWord(bytes, 0, id);
        return bytes;
    }
    // The cast to 16 bits stops a negative status from sign-extending over the ID: -1 for command
    // 0x10E gives 0x810EFFFF.
    putWord(bytes, 0, 0x80000000 | id | static_cast<std::uint16_t>(status));
    putWord(bytes, 1, command.module);
    // Two leading words and 13 data words fill the 60 bytes exactly; more data would overrun them.
    for (std::size_t i = 0; i < data.size() && i < Cx20805Command::largestDataWords; ++i)
        putWord(bytes, 2 + i, data[i]);
    return bytes;
}

} // namespace sim
