#pragma once

#include "platform/WindowsTypes.h"
#include "sim/bus/IoResult.h"

namespace platform::simulated {

// The system error code of a request's outcome.
DWORD errorOf(sim::IoStatus status, std::uint32_t injectedError = 0);
inline DWORD errorOf(const sim::IoResult& result) {
    return errorOf(result.status, result.error);
}

// The status word an OVERLAPPED record carries for an error code (NTSTATUS in the form that
// wraps a Win32 code), and back.
ULONG_PTR overlappedStatusOf(DWORD error);
DWORD errorOfOverlappedStatus(ULONG_PTR status);

} // namespace platform::simulated
