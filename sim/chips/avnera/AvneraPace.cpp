/*
 * Remembers when the last data packet and the last commit or erase were handled, and measures
 * later requests against them. Commit and erase share `settling_`, so the later of the two
 * replaces the other's wait.
 */
#include "sim/chips/avnera/AvneraPace.h"

#include "sim/chips/ChipPort.h"

namespace sim {

AvneraPace::AvneraPace(const AvneraChipSettings& settings)
    : settings_(settings) {}

void AvneraPace::request(ChipPort& port) const {
    check(port, settling_, "request");
}

void AvneraPace::packet(ChipPort& port) {
    // Checked before the wait is replaced, else the packet would be measured against itself. A
    // packet that came too soon still starts a new wait.
    check(port, packet_, "data packet");
    packet_ = Wait{port.nowUs(), settings_.packetWait, "packet", "the previous data packet"};
}

void AvneraPace::response(ChipPort& port, std::int64_t requestedUs) const {
    check(port, Wait{requestedUs, settings_.readWait, "read", "its read request"}, "read response");
}

void AvneraPace::committed(ChipPort& port, std::uint8_t memoryType) {
    settling_ = Wait{port.nowUs(), settings_.commitWaitFor(memoryType), "commit", "the commit"};
}

void AvneraPace::erased(ChipPort& port) {
    settling_ = Wait{port.nowUs(), settings_.eraseWait, "erase", "the erase"};
}

void AvneraPace::check(ChipPort& port, const std::optional<Wait>& wait, const std::string& what) {
    // Empty until the first packet, commit or erase, which leaves nothing to measure against.
    if (!wait)
        return;
    const std::int64_t waited = port.nowUs() - wait->sinceUs;
    if (waited < wait->length.count())
        port.violation(what + " " + std::to_string(waited) + " us after " + wait->after +
                       ", within the " + wait->name + " wait of " +
                       std::to_string(wait->length.count()) + " us");
}

} // namespace sim
