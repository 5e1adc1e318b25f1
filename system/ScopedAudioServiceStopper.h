#pragma once

#include "platform/ServiceControl.h"

#include <string>
#include <vector>

namespace sysaudio {

class TickStopwatch;

// Stops the audio service "audiosrv" and its active dependents for the start of a flashing
// run, and starts again, when destroyed, those it stopped: a service that was down before is
// left down. Reports through debug log lines, and on standard error a service it stopped and
// could not start again, since the user then has no sound.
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
    static DWORD startStoppedService(SC_HANDLE manager, LPCWSTR name);
    static DWORD waitWhileStopPending(SC_HANDLE service, SERVICE_STATUS_PROCESS& status);
    static void waitWhileStartPending(SC_HANDLE service, SERVICE_STATUS_PROCESS& status);

    // Whether the audio service's stop control was accepted.
    bool stoppedAudioService = false;
    // The dependents whose stop control was accepted, in the order they were sent.
    std::vector<std::wstring> stoppedDependents;
};

} // namespace sysaudio
