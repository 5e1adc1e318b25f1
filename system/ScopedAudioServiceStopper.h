#pragma once

#include "platform/ServiceControl.h"

#include <string>
#include <vector>

namespace sysaudio {

class TickStopwatch;

// Stops the audio service "audiosrv" and its active dependents for the start of a flashing
// run, and starts them again when destroyed. Reports only through debug log lines.
// stopService() and the destructor may run on different threads, one after the other.
class ScopedAudioServiceStopper {
public:
    ScopedAudioServiceStopper() = default;
    ~ScopedAudioServiceStopper();
    ScopedAudioServiceStopper(const ScopedAudioServiceStopper&) = delete;
    ScopedAudioServiceStopper& operator=(const ScopedAudioServiceStopper&) = delete;

    // Blocks until the service has stopped or the wait has timed out.
    void stopService();

private:
    void startService();
    static void waitForStopAfterControl(SC_HANDLE service, SERVICE_STATUS_PROCESS& status,
                                        const TickStopwatch& sinceControl);
    bool stopDependentServices(SC_HANDLE manager, SC_HANDLE service);
    bool stopDependentService(SC_HANDLE manager, LPCWSTR name, const TickStopwatch& sinceStart);
    static void startStoppedService(SC_HANDLE manager, LPCWSTR name);
    static bool waitWhileStopPending(SC_HANDLE service, SERVICE_STATUS_PROCESS& status);
    static void waitWhileStartPending(SC_HANDLE service, SERVICE_STATUS_PROCESS& status);

    // The dependents whose stop control was accepted, in the order they were sent.
    std::vector<std::wstring> stoppedDependents;
};

} // namespace sysaudio
