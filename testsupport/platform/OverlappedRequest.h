#pragma once

#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"

#include <array>

// One overlapped request of a test: its record, its manual-reset event and its buffer.
struct OverlappedRequest {
    OverlappedRequest() { overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~OverlappedRequest() { CloseHandle(overlapped.hEvent); }
    OverlappedRequest(const OverlappedRequest&) = delete;
    OverlappedRequest& operator=(const OverlappedRequest&) = delete;

    // GetOverlappedResult after the event, or the error it failed with; WAIT_TIMEOUT when the
    // event stays unsignalled for `wait` ms.
    DWORD outcome(HANDLE file, DWORD wait = INFINITE) {
        if (WaitForSingleObject(overlapped.hEvent, wait) != WAIT_OBJECT_0)
            return WAIT_TIMEOUT;
        return GetOverlappedResult(file, &overlapped, &transferred, FALSE) ? ERROR_SUCCESS
                                                                           : GetLastError();
    }

    OVERLAPPED overlapped{};
    std::array<BYTE, 64> buffer{};
    DWORD transferred = 0;
};
