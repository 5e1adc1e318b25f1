#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

struct Cx20805Command;

// What a CX20805 answers to a command: its data words, or a negative error code in their count.
struct Cx20805Reply {
    // The chip's error codes: a command it does not know (or one sent to another module), a
    // command whose arguments or moment it refuses, and a tunnel buffer larger than it has.
    static constexpr std::int16_t unknownCommand = -1;
    static constexpr std::int16_t refused = -1058;
    static constexpr std::int16_t bufferTooLarge = -1049;

    std::int16_t status = 0;
    std::vector<std::uint32_t> data;

    static Cx20805Reply error(std::int16_t code) { return {code, {}}; }
    // At most 13 words.
    static Cx20805Reply words(std::vector<std::uint32_t> data);

    // The 60 bytes of the input report that answers `command`; the ready bit set when `ready`,
    // else only the command ID.
    std::array<std::uint8_t, 60> payload(const Cx20805Command& command, bool ready) const;
};

} // namespace sim
