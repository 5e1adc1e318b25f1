#pragma once

#include "platform/ServiceControl.h"

class TickStopwatch;

// Stops the audio service "audiosrv" and its active dependents for the start of a flashing
// run, and starts the service again when destroyed. Reports only through debug log lines.
class ScopedAudioServiceStopper {
public:
    ScopedAudioServiceStopper() = default;
    ~ScopedAudioServiceStopper();
    ScopedAudioServiceStopper(const ScopedAudioServiceStopper&) = delete;
    ScopedAudioServiceStopper& operator=(const ScopedAudioServiceStopper&) = delete;

    // Blocks until the service has stopped or the wait has timed out.
    void stopService();

private:
    enum class PendingWait { Ended, QueryFailed, TimedOut };

    void startService();
    static void waitForStopAfterControl(SC_HANDLE service, SERVICE_STATUS_PROCESS& status,
                                        const TickStopwatch& sinceControl);
    static bool stopDependentServices(SC_HANDLE manager, SC_HANDLE service);
    static bool stopDependentService(SC_HANDLE manager, LPCWSTR name,
                                     const TickStopwatch& sinceStart);
    static PendingWait waitWhilePending(SC_HANDLE service, SERVICE_STATUS_PROCESS& status,
                                        DWORD pendingState);
};
