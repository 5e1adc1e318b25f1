/*
 * Matches requests with waiting faults, first added first, and drops a fault once its count is
 * used up.
 */
#include "sim/FaultList.h"

#include <algorithm>

namespace sim {

void FaultList::add(Fault fault) {
    if (fault.count > 0)
        faults_.push_back(fault);
}

std::optional<Fault> FaultList::take(RequestKind kind) {
    const auto it = std::ranges::find(faults_, kind, &Fault::requests);
    if (it == faults_.end())
        return std::nullopt;
    // Copied first, because erase() would invalidate the iterator.
    const Fault fault = *it;
    if (--it->count == 0)
        faults_.erase(it);
    return fault;
}

} // namespace sim
