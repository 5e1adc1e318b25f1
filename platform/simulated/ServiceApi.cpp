// The service control manager on the simulated machine.

#include "platform/ServiceControl.h"

#include "platform/simulated/Kernel.h"
#include "platform/simulated/MachineAccess.h"
#include "platform/simulated/ServiceObject.h"
#include "platform/simulated/ThreadState.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace platform::simulated;

namespace {

// What a user without administrator rights may open the manager and services for.
constexpr DWORD readControl = 0x00020000;
constexpr DWORD managerRightsOfUsers =
    readControl | SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;
// SERVICE_START and SERVICE_STOP are left out, so a user without elevation is already refused when
// opening a service for either.
constexpr DWORD serviceRightsOfUsers = readControl | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS |
                                       SERVICE_ENUMERATE_DEPENDENTS | SERVICE_INTERROGATE |
                                       SERVICE_USER_DEFINED_CONTROL;
// Reported for any service that is not stopped, whatever its name.
constexpr DWORD serviceProcessId = 0x0A3C;

// The returned pointer keeps the object alive after the lock is released, even if another thread
// closes the handle meanwhile.
std::shared_ptr<ServiceObject> find(SC_HANDLE handle) {
    Kernel& kernel = Kernel::instance();
    const auto lock = kernel.lock();
    return kernel.serviceHandles.find<ServiceObject>(handle);
}

// An empty service name marks a handle of the manager itself. OpenServiceW and onService tell the
// two kinds of handle apart by it.
SC_HANDLE insert(std::wstring service, DWORD access) {
    Kernel& kernel = Kernel::instance();
    const auto lock = kernel.lock();
    const HANDLE handle =
        kernel.serviceHandles.insert(std::make_shared<ServiceObject>(std::move(service), access));
    return reinterpret_cast<SC_HANDLE>(handle);
}

// One bit outside the users' rights is enough: SERVICE_QUERY_STATUS | SERVICE_STOP leaves
// SERVICE_STOP over and is denied. Elevated users pass with any access.
bool deniedToUsers(DWORD access, DWORD rightsOfUsers) {
    return !MachineAccess::current()->services().elevated() && (access & ~rightsOfUsers) != 0;
}

// Looks up the service a call names and checks the handle's rights, then lets `call` answer.
template <class Call> BOOL onService(SC_HANDLE handle, DWORD right, Call call) {
    const auto object = find(handle);
    // A manager handle has no service name and is as invalid here as an unknown one.
    if (!object || object->service.empty())
        return failWith(ERROR_INVALID_HANDLE, FALSE);
    // Checks the rights asked for at opening; elevation is not looked at again.
    if ((object->access & right) == 0)
        return failWith(ERROR_ACCESS_DENIED, FALSE);
    // The kernel's lock is not held here. The temporary pointer from current() lives until the
    // whole return expression is done, so the machine stays alive while `call` runs.
    return call(object->service, MachineAccess::current()->services());
}

SERVICE_STATUS statusRecord(const sim::ServiceManager::Status& status) {
    // The cast relies on the simulated states having the same numbers as the SERVICE_* states.
    // Fields not named below are zero.
    const auto state = static_cast<DWORD>(status.state);
    return {.dwServiceType = SERVICE_WIN32_SHARE_PROCESS,
            .dwCurrentState = state,
            .dwControlsAccepted = state == SERVICE_RUNNING ? DWORD{SERVICE_ACCEPT_STOP} : 0,
            .dwWin32ExitCode = status.exitCode,
            .dwCheckPoint = status.checkPoint,
            .dwWaitHint = status.waitHintMs};
}

// A nonzero error becomes the thread's last error, and the call returns FALSE.
BOOL answer(const sim::ServiceManager::Answer& answer) {
    return answer.error == 0 ? TRUE : failWith(answer.error, FALSE);
}

DWORD stringBytes(const std::wstring& text) {
    return static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
}

// Lays the records out at the start of the buffer and their strings behind them.
void writeDependents(const std::vector<sim::ServiceManager::Dependent>& dependents,
                     LPENUM_SERVICE_STATUSW records) {
    // For two dependents the buffer holds both records, then name, display name, name, display
    // name. Nothing is checked here: the caller must have made sure that the records and strings
    // fit. With no dependents nothing is written, so `records` may be null.
    auto* strings = reinterpret_cast<WCHAR*>(records + dependents.size());
    const auto copy = [&strings](const std::wstring& text) {
        WCHAR* start = strings;
        // The byte count includes the NUL that c_str() supplies.
        std::memcpy(start, text.c_str(), stringBytes(text));
        strings += text.size() + 1;
        return start;
    };
    for (std::size_t i = 0; i < dependents.size(); ++i) {
        records[i].lpServiceName = copy(dependents[i].name);
        records[i].lpDisplayName = copy(dependents[i].displayName);
        records[i].ServiceStatus = statusRecord(dependents[i].status);
    }
}

} // namespace

// The machine and database names are ignored: there is one manager.
SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR, LPCWSTR, DWORD dwDesiredAccess) {
    if (deniedToUsers(dwDesiredAccess, managerRightsOfUsers))
        return failWith(ERROR_ACCESS_DENIED, static_cast<SC_HANDLE>(nullptr));
    return insert({}, dwDesiredAccess);
}

SC_HANDLE WINAPI OpenServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, DWORD dwDesiredAccess) {
    const auto manager = find(hSCManager);
    if (!manager || !manager->service.empty())
        return failWith(ERROR_INVALID_HANDLE, static_cast<SC_HANDLE>(nullptr));
    if (!lpServiceName)
        return failWith(ERROR_INVALID_PARAMETER, static_cast<SC_HANDLE>(nullptr));
    // Comes before the check of rights, so a service that cannot be opened gives its own error
    // even to a user who lacks the rights.
    if (const DWORD error = MachineAccess::current()->services().open(lpServiceName))
        return failWith(error, static_cast<SC_HANDLE>(nullptr));
    if (deniedToUsers(dwDesiredAccess, serviceRightsOfUsers))
        return failWith(ERROR_ACCESS_DENIED, static_cast<SC_HANDLE>(nullptr));
    return insert(lpServiceName, dwDesiredAccess);
}

BOOL WINAPI QueryServiceStatusEx(SC_HANDLE hService, SC_STATUS_TYPE InfoLevel, LPBYTE lpBuffer,
                                 DWORD cbBufSize, LPDWORD pcbBytesNeeded) {
    return onService(hService, SERVICE_QUERY_STATUS, [&](const std::wstring& name, auto& services) {
        if (InfoLevel != SC_STATUS_PROCESS_INFO)
            return failWith(ERROR_INVALID_LEVEL, FALSE);
        // Checked before the buffer, because the needed size is stored even when the buffer is
        // missing or too small; callers use that to allocate and call again.
        if (!pcbBytesNeeded)
            return failWith(ERROR_INVALID_PARAMETER, FALSE);
        *pcbBytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
        if (!lpBuffer || cbBufSize < sizeof(SERVICE_STATUS_PROCESS))
            return failWith(ERROR_INSUFFICIENT_BUFFER, FALSE);
        const auto result = services.query(name);
        if (result.error != 0)
            return failWith(result.error, FALSE);
        const SERVICE_STATUS status = statusRecord(result.status);
        SERVICE_STATUS_PROCESS record{};
        // SERVICE_STATUS_PROCESS starts with the same seven DWORDs as SERVICE_STATUS, so this copy
        // fills them and leaves the process ID and flags at zero.
        std::memcpy(&record, &status, sizeof(status));
        if (status.dwCurrentState != SERVICE_STOPPED)
            record.dwProcessId = serviceProcessId;
        // Copied as bytes, since a byte buffer need not be aligned for the record.
        std::memcpy(lpBuffer, &record, sizeof(record));
        return TRUE;
    });
}

BOOL WINAPI ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus) {
    // The stop right is demanded before the control code is looked at, so a handle without it gets
    // ERROR_ACCESS_DENIED for any code.
    return onService(hService, SERVICE_STOP, [&](const std::wstring& name, auto& services) {
        if (dwControl != SERVICE_CONTROL_STOP)
            return failWith(ERROR_INVALID_SERVICE_CONTROL, FALSE);
        if (!lpServiceStatus)
            return failWith(ERROR_INVALID_PARAMETER, FALSE);
        // The status is stored whether or not the stop succeeded; a refused stop still reports the
        // state that came with it.
        const auto result = services.stop(name);
        *lpServiceStatus = statusRecord(result.status);
        return answer(result);
    });
}

BOOL WINAPI EnumDependentServicesW(SC_HANDLE hService, DWORD dwServiceState,
                                   LPENUM_SERVICE_STATUSW lpServices, DWORD cbBufSize,
                                   LPDWORD pcbBytesNeeded, LPDWORD lpServicesReturned) {
    return onService(
        hService, SERVICE_ENUMERATE_DEPENDENTS, [&](const std::wstring& name, auto& services) {
            // At least one of the active and inactive bits must be set, and no others.
            if (!pcbBytesNeeded || !lpServicesReturned || dwServiceState == 0 ||
                (dwServiceState & ~DWORD{SERVICE_STATE_ALL}) != 0)
                return failWith(ERROR_INVALID_PARAMETER, FALSE);
            std::vector<sim::ServiceManager::Dependent> all;
            if (const DWORD error = services.dependents(name, all))
                return failWith(error, FALSE);
            std::vector<sim::ServiceManager::Dependent> selected;
            DWORD bytes = 0;
            for (const auto& dependent : all) {
                // Pending and paused services count as active, as anything but Stopped does.
                const bool active = dependent.status.state != sim::ServiceState::Stopped;
                if ((dwServiceState & (active ? SERVICE_ACTIVE : SERVICE_INACTIVE)) == 0)
                    continue;
                selected.push_back(dependent);
                // Must add up to exactly what writeDependents lays out. A name of 2 characters and
                // a display name of 4 need one record plus 3 + 5 WCHARs.
                bytes += sizeof(ENUM_SERVICE_STATUSW) + stringBytes(dependent.name) +
                         stringBytes(dependent.displayName);
            }
            *lpServicesReturned = 0;
            *pcbBytesNeeded = bytes;
            // The list is returned whole or not at all. A first call with no buffer gets
            // ERROR_MORE_DATA and the needed size; with no matching dependents 0 bytes are needed,
            // and the call succeeds even then.
            if (bytes > cbBufSize || (bytes > 0 && !lpServices))
                return failWith(ERROR_MORE_DATA, FALSE);
            writeDependents(selected, lpServices);
            *lpServicesReturned = static_cast<DWORD>(selected.size());
            return TRUE;
        });
}

// Start arguments are ignored.
BOOL WINAPI StartServiceW(SC_HANDLE hService, DWORD, LPCWSTR*) {
    return onService(hService, SERVICE_START, [](const std::wstring& name, auto& services) {
        return answer(services.start(name));
    });
}

BOOL WINAPI CloseServiceHandle(SC_HANDLE hSCObject) {
    Kernel& kernel = Kernel::instance();
    const auto lock = kernel.lock();
    // Calls already running on this handle hold their own pointer to the object and finish
    // normally.
    return kernel.serviceHandles.remove(hSCObject) ? TRUE : failWith(ERROR_INVALID_HANDLE, FALSE);
}
