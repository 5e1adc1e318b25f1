/*
 * Stops the audio service together with its active dependents and, on destruction, starts again
 * those whose stop control was accepted. stopService() waits out a stop that is already pending,
 * then stops the dependents and at last the service, noting accepted controls in
 * stoppedAudioService and stoppedDependents. startService() builds its list from these two members
 * alone, so it does nothing when no control was accepted. Between the steps a
 * SERVICE_STATUS_PROCESS carries the last known state, refreshed by polling, while TickStopwatch
 * bounds the waits. Failures are logged, not thrown.
 */
#include "system/ScopedAudioServiceStopper.h"

#include "platform/KernelObjects.h"
#include "system/ServiceHandle.h"
#include "system/TickStopwatch.h"

#include <QString>
#include <QtDebug>

#include <algorithm>
#include <iostream>
#include <vector>

namespace sysaudio {

namespace {

constexpr const wchar_t* audioService = L"audiosrv";
// Bounds two waits in stopService(), each with its own stopwatch: for a stop already pending and
// for the stop it asks for itself.
constexpr DWORD stopTimeoutMs = 10000;
// One budget for all dependents together, not for each: they share the stopwatch made in
// stopDependentServices().
constexpr DWORD dependentsTimeoutMs = 5000;
// A start whose check point keeps growing is waited for no longer than this.
constexpr DWORD longestStartWaitMs = 60000;
// A stop still pending when the service is to run again is waited for this long, whatever its
// check point says: many services report no progress while stopping, and leaving the audio
// service stopped is worse than starting it late.
constexpr DWORD stopBeforeStartWaitMs = 30000;

// The failing call's error, logged.
DWORD logFailure(const char* format) {
    // Read before logging, since the logging may itself make system calls that overwrite the
    // thread's last error. The format needs exactly one %d.
    const DWORD error = GetLastError();
    qDebug(format, static_cast<int>(error));
    return error;
}

bool queryStatus(SC_HANDLE service, SERVICE_STATUS_PROCESS& status) {
    DWORD bytesNeeded = 0;
    return QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                                sizeof(status), &bytesNeeded) != FALSE;
}

bool queryStatusOrLog(SC_HANDLE service, SERVICE_STATUS_PROCESS& status) {
    if (queryStatus(service, status))
        return true;
    logFailure("QueryServiceStatusEx failed (%d)");
    return false;
}

// A tenth of the wait hint, at least one second and at most ten.
DWORD pollInterval(DWORD waitHintMs) {
    // A hint of 0 gives 1000 ms, 25000 gives 2500 and 200000 gives 10000.
    return std::clamp<DWORD>(waitHintMs / 10, 1000, 10000);
}

// ControlService fills the older SERVICE_STATUS, which lacks the process ID and the service flags;
// those two fields of `to` keep their values. With the rest copied, a wait loop can begin from the
// state the control returned, without another query.
void takeStatus(const SERVICE_STATUS& from, SERVICE_STATUS_PROCESS& to) {
    to.dwServiceType = from.dwServiceType;
    to.dwCurrentState = from.dwCurrentState;
    to.dwControlsAccepted = from.dwControlsAccepted;
    to.dwWin32ExitCode = from.dwWin32ExitCode;
    to.dwServiceSpecificExitCode = from.dwServiceSpecificExitCode;
    to.dwCheckPoint = from.dwCheckPoint;
    to.dwWaitHint = from.dwWaitHint;
}

void reportNotStarted(const std::wstring& name, DWORD error) {
    std::cerr << "The service " << QString::fromStdWString(name).toStdString()
              << " could not be started again (system error " << error
              << "): start it by hand or restart the PC" << std::endl;
}

void reportStart(const SERVICE_STATUS_PROCESS& status) {
    if (status.dwCurrentState == SERVICE_RUNNING) {
        qDebug("Service started successfully.");
        return;
    }
    qDebug("Service not started. ");
    qDebug("  Current State: %d", static_cast<int>(status.dwCurrentState));
    qDebug("  Exit Code: %d", static_cast<int>(status.dwWin32ExitCode));
    qDebug("  Check Point: %d", static_cast<int>(status.dwCheckPoint));
    qDebug("  Wait Hint: %d", static_cast<int>(status.dwWaitHint));
}

} // namespace

// May block: each service on the list can first need the end of a pending stop and then the
// completion of its start.
ScopedAudioServiceStopper::~ScopedAudioServiceStopper() {
    startService();
}

// Only a stop that this call sends is recorded. A service found stopped, or found stopping and
// then stopped, leaves stoppedAudioService false, so the destructor does not start it.
void ScopedAudioServiceStopper::stopService() {
    const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        logFailure("OpenSCManager failed (%d)");
        return;
    }
    const ServiceHandle service(
        OpenServiceW(manager.get(), audioService,
                     SERVICE_STOP | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS));
    if (!service) {
        logFailure("OpenService failed (%d)");
        return;
    }
    SERVICE_STATUS_PROCESS status{};
    if (!queryStatusOrLog(service.get(), status))
        return;
    if (status.dwCurrentState == SERVICE_STOPPED) {
        qDebug("Service is already stopped.");
        return;
    }
    const TickStopwatch sinceStart;
    // The loop can also end with the service in another state, such as running again; the code
    // then goes on to send its own stop control.
    while (status.dwCurrentState == SERVICE_STOP_PENDING) {
        qDebug("Service stop pending...");
        Sleep(pollInterval(status.dwWaitHint));
        if (!queryStatusOrLog(service.get(), status))
            return;
        if (status.dwCurrentState == SERVICE_STOPPED) {
            qDebug("Service stopped successfully.");
            return;
        }
        if (sinceStart.hasExceeded(stopTimeoutMs)) {
            qDebug("Service stop timed out.");
            return;
        }
    }
    // The result is not needed here: Windows refuses to stop a service while dependents run, so
    // one that stays up shows as a failure of ControlService below. Those already stopped are in
    // stoppedDependents and are started again in either case.
    stopDependentServices(manager.get(), service.get());
    // Begun before the control is sent, so the time ControlService itself takes counts towards the
    // time-out.
    const TickStopwatch sinceControl;
    SERVICE_STATUS controlStatus{};
    if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &controlStatus)) {
        logFailure("ControlService failed (%d)");
        return;
    }
    // Set before the wait, so that a service that stops too slowly, or whose status can't be read,
    // is still started again later.
    stoppedAudioService = true;
    takeStatus(controlStatus, status);
    waitForStopAfterControl(service.get(), status, sinceControl);
}

// Sleeps the wait hints as the service reports them, but never past the time-out: a service
// may report any wait hint, up to one that would never end.
void ScopedAudioServiceStopper::waitForStopAfterControl(SC_HANDLE service,
                                                        SERVICE_STATUS_PROCESS& status,
                                                        const TickStopwatch& sinceControl) {
    while (status.dwCurrentState != SERVICE_STOPPED) {
        // With 2000 ms passed and a hint of 30000, this sleeps 10000 - 2000 + 1 = 8001 ms, and the
        // service gets one more look at its state before the time-out is tested.
        sinceControl.sleepWithin(status.dwWaitHint, stopTimeoutMs);
        if (!queryStatusOrLog(service, status))
            return;
        if (status.dwCurrentState == SERVICE_STOPPED)
            break;
        if (sinceControl.hasExceeded(stopTimeoutMs)) {
            qDebug("Wait timed out");
            return;
        }
    }
    qDebug("Service stopped successfully");
}

// Enumerates twice: the first call has no buffer and only learns the size. If it succeeds even so,
// there are no active dependents; otherwise ERROR_MORE_DATA is the expected answer and another
// error ends the attempt.
bool ScopedAudioServiceStopper::stopDependentServices(SC_HANDLE manager, SC_HANDLE service) {
    const TickStopwatch sinceStart;
    DWORD bytesNeeded = 0;
    DWORD count = 0;
    if (EnumDependentServicesW(service, SERVICE_ACTIVE, nullptr, 0, &bytesNeeded, &count))
        return true;
    if (GetLastError() != ERROR_MORE_DATA)
        return false;
    // The byte count also covers the name strings, which lie in the same buffer behind the
    // records, so it need not be a multiple of the record size and is rounded up. With 48-byte
    // records, 100 bytes give (100 + 47) / 48 = 3 records, room for 144 bytes.
    const std::size_t records =
        (bytesNeeded + sizeof(ENUM_SERVICE_STATUSW) - 1) / sizeof(ENUM_SERVICE_STATUSW);
    std::vector<ENUM_SERVICE_STATUSW> dependents(records);
    if (!EnumDependentServicesW(service, SERVICE_ACTIVE, dependents.data(), bytesNeeded,
                                &bytesNeeded, &count))
        return false;
    // Windows lists dependents in the reverse of their start order, so going forwards stops a
    // service before those it depends on. The first one that fails ends the loop; the ones stopped
    // before it stay recorded.
    for (DWORD i = 0; i < count && i < records; ++i) {
        if (!stopDependentService(manager, dependents[i].lpServiceName, sinceStart))
            return false;
    }
    return true;
}

bool ScopedAudioServiceStopper::stopDependentService(SC_HANDLE manager, LPCWSTR name,
                                                     const TickStopwatch& sinceStart) {
    const ServiceHandle dependent(OpenServiceW(manager, name, SERVICE_STOP | SERVICE_QUERY_STATUS));
    if (!dependent)
        return false;
    SERVICE_STATUS controlStatus{};
    if (!ControlService(dependent.get(), SERVICE_CONTROL_STOP, &controlStatus))
        return false;
    // Recorded before the wait, so a dependent that outlasts the budget is started again too. The
    // name is copied into a string, because `name` points into the caller's enumeration buffer.
    stoppedDependents.emplace_back(name);
    SERVICE_STATUS_PROCESS status{};
    takeStatus(controlStatus, status);
    while (status.dwCurrentState != SERVICE_STOPPED) {
        // The budget is shared: if earlier dependents used 4000 ms, a hint of 3000 is cut to 5000
        // - 4000 + 1 = 1001 ms.
        sinceStart.sleepWithin(status.dwWaitHint, dependentsTimeoutMs);
        if (!queryStatus(dependent.get(), status))
            return false;
        // The state is tested first, so a dependent that has just stopped counts as a success even
        // when the time is used up.
        if (status.dwCurrentState != SERVICE_STOPPED && sinceStart.hasExceeded(dependentsTimeoutMs))
            return false;
    }
    return true;
}

// The dependents need the audio service, so they follow it, the last stopped first.
void ScopedAudioServiceStopper::startService() {
    std::vector<std::wstring> stopped;
    // The list may hold dependents without the audio service, when they were stopped but its own
    // stop control failed.
    if (stoppedAudioService)
        stopped.emplace_back(audioService);
    stopped.insert(stopped.end(), stoppedDependents.rbegin(), stoppedDependents.rend());
    if (stopped.empty())
        return;
    const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    // A failure here does not end the function: the error is kept, so that the loop can report
    // each service that stays down.
    const DWORD managerError =
        manager ? DWORD(ERROR_SUCCESS) : logFailure("OpenSCManager failed (%d)");
    // A failed start does not end the loop; the services after it are still tried.
    for (const std::wstring& name : stopped) {
        if (manager && name != audioService)
            qDebug("Starting dependent service %s", qUtf8Printable(QString::fromStdWString(name)));
        const DWORD error =
            manager ? startStoppedService(manager.get(), name.c_str()) : managerError;
        if (error != ERROR_SUCCESS)
            reportNotStarted(name, error);
    }
}

// ERROR_SUCCESS once the service runs or is starting, else the error that keeps it down.
DWORD ScopedAudioServiceStopper::startStoppedService(SC_HANDLE manager, LPCWSTR name) {
    const ServiceHandle service(OpenServiceW(manager, name, SERVICE_ALL_ACCESS));
    if (!service)
        return logFailure("OpenService failed (%d)");
    SERVICE_STATUS_PROCESS status{};
    if (!queryStatus(service.get(), status))
        return logFailure("QueryServiceStatusEx failed (%d)");
    // Other states, start pending and paused among them, count as success: StartServiceW would
    // refuse a service that is not stopped.
    if (status.dwCurrentState != SERVICE_STOPPED && status.dwCurrentState != SERVICE_STOP_PENDING) {
        qDebug("Cannot start the service because it is already running");
        return ERROR_SUCCESS;
    }
    // StartServiceW fails while a stop is pending, and stopService() may have timed out with the
    // service still stopping. ERROR_SUCCESS is 0, so only a real error returns here.
    if (const DWORD error = waitWhileStopPending(service.get(), status))
        return error;
    if (!StartServiceW(service.get(), 0, nullptr))
        return logFailure("StartService failed (%d)");
    qDebug("Service start pending...");
    // StartServiceW returns before the service runs, and `status` still describes the stopped
    // service. The wait below needs the fresh state, check point and wait hint.
    if (!queryStatus(service.get(), status))
        return logFailure("QueryServiceStatusEx failed (%d)");
    waitWhileStartPending(service.get(), status);
    reportStart(status);
    if (status.dwCurrentState == SERVICE_RUNNING)
        return ERROR_SUCCESS;
    // A service that isn't running may still report exit code 0, which the caller would take for
    // success; the time-out error replaces it.
    return status.dwWin32ExitCode != ERROR_SUCCESS ? status.dwWin32ExitCode
                                                   : DWORD(ERROR_SERVICE_REQUEST_TIMEOUT);
}

// ERROR_SUCCESS once the service has stopped. A stopped service reports neither check point nor
// wait hint, so its state is looked at before any time-out.
DWORD ScopedAudioServiceStopper::waitWhileStopPending(SC_HANDLE service,
                                                      SERVICE_STATUS_PROCESS& status) {
    const TickStopwatch sinceStart;
    while (status.dwCurrentState == SERVICE_STOP_PENDING) {
        if (sinceStart.hasExceeded(stopBeforeStartWaitMs)) {
            qDebug("Timeout waiting for service to stop");
            return ERROR_SERVICE_REQUEST_TIMEOUT;
        }
        sinceStart.sleepWithin(pollInterval(status.dwWaitHint), stopBeforeStartWaitMs);
        if (!queryStatus(service, status))
            return logFailure("QueryServiceStatusEx failed (%d)");
    }
    return ERROR_SUCCESS;
}

// A start that makes no progress (its check point does not grow) for longer than its wait
// hint is given up, and so is one still pending after the longest wait.
void ScopedAudioServiceStopper::waitWhileStartPending(SC_HANDLE service,
                                                      SERVICE_STATUS_PROCESS& status) {
    const TickStopwatch sinceStart;
    // Restarted whenever the check point grows, while sinceStart runs on. With a steady hint of
    // 20000 the status is polled every 2000 ms, and the wait ends once the check point has stood
    // still for more than 20000 ms.
    TickStopwatch sinceProgress;
    DWORD checkPoint = status.dwCheckPoint;
    while (status.dwCurrentState == SERVICE_START_PENDING &&
           !sinceProgress.hasExceeded(status.dwWaitHint) &&
           !sinceStart.hasExceeded(longestStartWaitMs)) {
        Sleep(pollInterval(status.dwWaitHint));
        if (!queryStatusOrLog(service, status))
            return;
        if (status.dwCheckPoint > checkPoint) {
            sinceProgress.restart();
            checkPoint = status.dwCheckPoint;
        }
    }
}

} // namespace sysaudio
