// Device files and overlapped I/O on the simulated machine.

#include "platform/DeviceFiles.h"

#include "platform/KernelObjects.h"
#include "platform/simulated/DeviceFile.h"
#include "platform/simulated/IoErrors.h"
#include "platform/simulated/Kernel.h"
#include "platform/simulated/MachineAccess.h"
#include "platform/simulated/ThreadObject.h"
#include "platform/simulated/ThreadState.h"

#include <atomic>

using namespace platform::simulated;

namespace {

// Holds the kernel's lock for the lookup only. The shared pointer keeps the file alive afterwards,
// even if another thread closes the handle meanwhile. Null when the handle is unknown or stands
// for another kind of object.
std::shared_ptr<DeviceFile> deviceFile(HANDLE handle) {
    Kernel& kernel = Kernel::instance();
    const auto lock = kernel.lock();
    return kernel.find<DeviceFile>(handle);
}

// Runs `call` on the device file of `handle`, or fails as an invalid handle.
template <class Call> BOOL onDeviceFile(HANDLE handle, Call call) {
    // The call runs without the kernel's lock, so it may enter the machine.
    const auto file = deviceFile(handle);
    return file ? call(*file) : failWith(ERROR_INVALID_HANDLE, FALSE);
}

sim::OpenMode openMode(DWORD access, DWORD share) {
    // Only the generic access bits count. GENERIC_READ with FILE_SHARE_READ | FILE_SHARE_WRITE
    // gives read and both shares but no write; an access of 0 gives neither read nor write.
    return {.read = (access & GENERIC_READ) != 0,
            .write = (access & GENERIC_WRITE) != 0,
            .shareRead = (share & FILE_SHARE_READ) != 0,
            .shareWrite = (share & FILE_SHARE_WRITE) != 0};
}

ULONG_PTR overlappedStatus(LPOVERLAPPED overlapped) {
    // Loaded atomically because the request may complete on another thread while
    // GetOverlappedResult polls it.
    return std::atomic_ref(overlapped->Internal).load();
}

} // namespace

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE) {
    // Only device interfaces are files here, and they can only be opened.
    if (!lpFileName || dwCreationDisposition != OPEN_EXISTING)
        return failWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    const auto machine = MachineAccess::current();
    const auto opened = machine->open(lpFileName, openMode(dwDesiredAccess, dwShareMode));
    if (opened.error == sim::Machine::OpenError::SharingViolation)
        return failWith(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
    // A missing handle and missing device info both end as "file not found".
    const auto info = opened.handle ? machine->info(*opened.handle) : std::nullopt;
    if (!info)
        return failWith(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    auto file =
        std::make_shared<DeviceFile>(machine, opened.handle, info->capabilities, dwDesiredAccess,
                                     (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0);
    Kernel& kernel = Kernel::instance();
    // Taken only now, after the calls into the machine are finished.
    const auto lock = kernel.lock();
    ThreadState::current().lastError = ERROR_SUCCESS;
    return kernel.insert(std::move(file));
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                     LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
    return onDeviceFile(hFile, [&](DeviceFile& file) {
        return file.read(lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped);
    });
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
    return onDeviceFile(hFile, [&](DeviceFile& file) {
        return file.write(lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped);
    });
}

BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped,
                                LPDWORD lpNumberOfBytesTransferred, BOOL bWait) {
    if (!deviceFile(hFile))
        return failWith(ERROR_INVALID_HANDLE, FALSE);
    if (!lpOverlapped || !lpNumberOfBytesTransferred)
        return failWith(ERROR_INVALID_PARAMETER, FALSE);
    // A signal says that something changed, not that this request finished, so the status is read
    // again after each wait.
    while (overlappedStatus(lpOverlapped) == STATUS_PENDING) {
        if (!bWait)
            return failWith(ERROR_IO_INCOMPLETE, FALSE);
        // Without an event of its own, the request is waited for through the file handle.
        const HANDLE signal = lpOverlapped->hEvent ? lpOverlapped->hEvent : hFile;
        if (WaitForSingleObject(signal, INFINITE) == WAIT_FAILED)
            return FALSE;
    }
    *lpNumberOfBytesTransferred =
        static_cast<DWORD>(std::atomic_ref(lpOverlapped->InternalHigh).load());
    // The byte count above is stored for failed requests too. Status 0 is success; otherwise the
    // low 16 bits become the last error, so 0xC00703E3 gives 995, ERROR_OPERATION_ABORTED.
    const ULONG_PTR status = overlappedStatus(lpOverlapped);
    return status == 0 ? TRUE : failWith(errorOfOverlappedStatus(status), FALSE);
}

BOOL WINAPI CancelIo(HANDLE hFile) {
    // Read before the filter runs, so that the comparison uses the caller's ID wherever the filter
    // is called.
    const DWORD thread = ThreadState::current().id;
    return onDeviceFile(hFile, [thread](DeviceFile& file) {
        // Selects only requests this thread issued. Finding none is still a success, unlike in
        // CancelIoEx.
        file.cancel([thread](const IoRecord& record) { return record.thread == thread; });
        return TRUE;
    });
}

BOOL WINAPI CancelSynchronousIo(HANDLE hThread) {
    DWORD thread = 0;
    {
        Kernel& kernel = Kernel::instance();
        const auto lock = kernel.lock();
        const auto object = kernel.find<ThreadObject>(hThread);
        if (!object)
            return failWith(ERROR_INVALID_HANDLE, FALSE);
        // The ID is copied out so that the lock can be dropped before the machine is called.
        thread = object->id();
    }
    // Not under the kernel's lock: the machine's completions take it.
    if (!MachineAccess::current()->cancelStalledRequest(thread))
        return failWith(ERROR_NOT_FOUND, FALSE);
    return TRUE;
}

BOOL WINAPI CancelIoEx(HANDLE hFile, LPOVERLAPPED lpOverlapped) {
    return onDeviceFile(hFile, [lpOverlapped](DeviceFile& file) {
        // Selects by record, whichever thread issued it: a null pointer takes all the file's
        // requests, any other pointer just those started with that OVERLAPPED. No match fails with
        // ERROR_NOT_FOUND.
        const std::size_t selected = file.cancel([lpOverlapped](const IoRecord& record) {
            return !lpOverlapped || record.overlapped == lpOverlapped;
        });
        return selected > 0 ? TRUE : failWith(ERROR_NOT_FOUND, FALSE);
    });
}
