/*
 * Matches each request with the first waiting fault that fits, which spends one skip or one hit on
 * it.
 */
#include "sim/devices/FaultList.h"

#include <algorithm>

namespace sim {

void FaultList::add(Fault fault) {
    // A count of 0 would wrap around when take decrements it.
    if (fault.count > 0)
        faults_.push_back(fault);
}

std::optional<Fault> FaultList::take(RequestKind kind, ChipMode mode) {
    const auto it = std::ranges::find_if(faults_, [&](const Fault& fault) {
        return fault.requests == kind && (!fault.mode || *fault.mode == mode);
    });
    if (it == faults_.end())
        return std::nullopt;
    // With skip 2 and count 1, two requests pass and the third is hit.
    if (it->skip > 0) {
        --it->skip;
        return std::nullopt;
    }
    const Fault fault = *it;
    if (--it->count == 0)
        faults_.erase(it);
    return fault;
}

} // namespace sim
