/*
 * Opens the machine's first HID path for overlapped I/O and runs one blocking request at a time on
 * it, all sharing the single event the object owns.
 */
#include "bench/DirectHidFile.h"

#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"
#include "testsupport/machine/HidAccess.h"

DirectHidFile::DirectHidFile(const sim::Machine& machine)
    : file_(CreateFileW(testsupport::hidPaths(machine).at(0).c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED, nullptr))
    , event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

DirectHidFile::~DirectHidFile() {
    CloseHandle(event_);
    CloseHandle(file_);
}

bool DirectHidFile::transfer(bool write, BYTE* bytes, DWORD length) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_;
    ResetEvent(event_);
    const BOOL started = write ? WriteFile(file_, bytes, length, nullptr, &overlapped)
                               : ReadFile(file_, bytes, length, nullptr, &overlapped);
    // ERROR_IO_PENDING means the request is under way; after another error there is nothing to
    // wait for.
    if (!started && GetLastError() != ERROR_IO_PENDING)
        return false;
    DWORD transferred = 0;
    // Waiting here keeps the local OVERLAPPED and the caller's bytes alive until the request ends.
    return GetOverlappedResult(file_, &overlapped, &transferred, TRUE) != FALSE;
}
