#pragma once

#include "platform/WindowsTypes.h"

namespace sysaudio {

// Measures time on the 32-bit millisecond tick count. Differences are taken modulo 2^32, so a
// wrap of the counter does not end a wait early.
class TickStopwatch {
public:
    TickStopwatch();

    void restart();
    DWORD elapsedMs() const;
    bool hasExceeded(DWORD boundMs) const { return elapsedMs() > boundMs; }
    // Sleeps `ms`, but no longer than until more than `boundMs` have passed since the start.
    void sleepWithin(DWORD ms, DWORD boundMs) const;

private:
    DWORD start;
};

} // namespace sysaudio
