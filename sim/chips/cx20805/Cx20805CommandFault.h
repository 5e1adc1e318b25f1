#pragma once

#include <cstdint>

namespace sim {

// A fault a CX20805 shows on commands of one ID: after `skip` that go well, the next `count` of
// them are answered with an error, or get no reply at all.
struct Cx20805CommandFault {
    enum class Effect {
        Error,   // answered with `error`, after carrying the command out when `carriedOut`
        NoReply, // the reply never gets its ready bit; the command is not carried out
    };

    std::uint16_t command = 0;
    Effect effect = Effect::Error;
    std::int16_t error = -1;
    bool carriedOut = false;
    std::uint32_t skip = 0;
    std::uint32_t count = 1;
};

} // namespace sim
