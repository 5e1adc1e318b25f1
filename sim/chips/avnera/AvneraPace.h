#pragma once

#include "sim/chips/avnera/AvneraChipSettings.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace sim {

class ChipPort;

// The waits an Avnera bootloader expects the program to keep between requests. A wait runs in
// machine time from the moment the chip handled the earlier request to the moment it handles the
// later one, so a program that sleeps as long as it should never comes too soon. A request that
// does is recorded as a violation and handled as any other.
class AvneraPace {
public:
    // `settings` outlive the pace.
    explicit AvneraPace(const AvneraChipSettings& settings);

    // Any request: too soon after a commit or an erase.
    void request(ChipPort& port) const;
    // A data packet: too soon after the previous one.
    void packet(ChipPort& port);
    // The response that fetches the value of a read requested at `requestedUs`.
    void response(ChipPort& port, std::int64_t requestedUs) const;
    void committed(ChipPort& port, std::uint8_t memoryType);
    void erased(ChipPort& port);

private:
    // An earlier request and the wait that follows it.
    struct Wait {
        std::int64_t sinceUs;
        std::chrono::microseconds length;
        // The wait's name, and the earlier request as the later one's text names it.
        std::string name;
        std::string after;
    };

    static void check(ChipPort& port, const std::optional<Wait>& wait, const std::string& what);

    const AvneraChipSettings& settings_;
    std::optional<Wait> packet_;
    std::optional<Wait> settling_;
};

} // namespace sim
