#pragma once

#include "sim/devices/Fault.h"

#include <deque>
#include <optional>

namespace sim {

// The faults waiting for a device's requests, used up in order.
class FaultList {
public:
    void add(Fault fault);
    // The fault that hits a request of `kind` arriving while the chip is in `mode`, if any.
    // The first fault waiting for such a request counts it: a skipped one or a hit.
    std::optional<Fault> take(RequestKind kind, ChipMode mode);

private:
    std::deque<Fault> faults_;
};

} // namespace sim
