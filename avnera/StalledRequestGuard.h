#pragma once

#include "platform/WindowsTypes.h"

#include <thread>

namespace avnera {

// Cancels the calling thread's request once it has waited `limitMs` for the chip: a chip that
// never answers would otherwise hold the programming, and with it the program, for ever. The
// cancelled request fails as one the chip refused. Lives for the duration of one request.
class StalledRequestGuard {
public:
    // Far longer than any request of a working chip takes; the chip's slow steps are waits
    // between requests, not requests.
    static constexpr DWORD requestLimitMs = 5000;

    explicit StalledRequestGuard(DWORD limitMs = requestLimitMs);
    ~StalledRequestGuard();
    StalledRequestGuard(const StalledRequestGuard&) = delete;
    StalledRequestGuard& operator=(const StalledRequestGuard&) = delete;

private:
    void watch(DWORD limitMs) const;

    HANDLE requestingThread;
    HANDLE requestDone;
    std::thread watcher;
};

} // namespace avnera
