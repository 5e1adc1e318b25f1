#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sim {

// A command report as an Avnera chip reads it: report ID 0xFF, N, 0x00, then a message of N - 1
// bytes; what follows is padding. The message is either a short command (one code byte) or a
// bootloader message: a header FF 04 00 00 (FD 04 00 00 for a read request), L (the message
// bytes from L on), an opcode and L - 2 argument bytes.
struct AvneraFrame {
    enum class Kind { ShortCommand, Message };

    Kind kind = Kind::ShortCommand;
    std::uint8_t code = 0;
    bool readHeader = false;
    std::uint8_t opcode = 0;
    std::span<const std::uint8_t> arguments;
    // Empty for a well-formed frame, else what is wrong with it.
    std::string error;

    static AvneraFrame parse(std::span<const std::uint8_t> report);
};

} // namespace sim
