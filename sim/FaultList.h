#pragma once

#include "sim/Fault.h"

#include <deque>
#include <optional>

namespace sim {

// The faults waiting for a device's requests, used up in order.
class FaultList {
public:
    void add(Fault fault);
    // The fault that hits the next request of `kind`, if any; it is counted down.
    std::optional<Fault> take(RequestKind kind);

private:
    std::deque<Fault> faults_;
};

} // namespace sim
