#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

// One command of a CX20805's command channel, read from the 60 payload bytes of an output report:
// a header word (bits 0-15 the number of data words, bits 16-30 the command ID, bit 31 only ever
// set by the chip), the application module ID and up to 13 data words, all little-endian.
struct Cx20805Command {
    static constexpr std::size_t size = 60;
    static constexpr std::size_t largestDataWords = 13;
    static constexpr std::uint32_t commandModule = 0xB32D2300;
    static constexpr std::uint32_t streamerModule = 0xB72D3300;

    std::uint16_t id = 0;
    std::uint32_t module = 0;
    std::vector<std::uint32_t> data;
    // What is malformed about the command; empty when it is well formed.
    std::string error;

    // `payload` holds at least `size` bytes.
    static Cx20805Command parse(std::span<const std::uint8_t> payload);
    // The data word, or 0 when the command has fewer.
    std::uint32_t word(std::size_t index) const;
    // "command 0x10E", for the texts of violations.
    std::string name() const;
};

} // namespace sim
