/*
 * Converts GUIDs between the Windows structure and the simulation's own; each direction copies all
 * four parts unchanged, so a round trip gives back the same value.
 */
#pragma once

#include "platform/WindowsTypes.h"
#include "sim/pnp/Guid.h"

#include <algorithm>

namespace platform::simulated {

inline GUID toGuid(const sim::Guid& guid) {
    GUID result{guid.data1, guid.data2, guid.data3, {}};
    std::ranges::copy(guid.data4, result.Data4);
    return result;
}

inline sim::Guid toSimGuid(const GUID& guid) {
    sim::Guid result{guid.Data1, guid.Data2, guid.Data3, {}};
    std::ranges::copy(guid.Data4, result.data4.begin());
    return result;
}

} // namespace platform::simulated
