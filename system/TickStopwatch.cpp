/*
 * Times waits by unsigned differences of the tick count and cuts sleeps to a bound.
 */
#include "system/TickStopwatch.h"

#include "platform/KernelObjects.h"

#include <algorithm>

namespace sysaudio {

TickStopwatch::TickStopwatch()
    : start(GetTickCount()) {}

void TickStopwatch::restart() {
    start = GetTickCount();
}

DWORD TickStopwatch::elapsedMs() const {
    return static_cast<DWORD>(GetTickCount() - start);
}

void TickStopwatch::sleepWithin(DWORD ms, DWORD boundMs) const {
    const DWORD elapsed = elapsedMs();
    // The extra 1 carries a full sleep past the bound, as hasExceeded() needs: 4000 of 5000 ms
    // elapsed leaves 1001.
    const DWORD left = elapsed > boundMs ? 0 : boundMs - elapsed + 1;
    Sleep(std::min(ms, left));
}

} // namespace sysaudio
