/*
 * Translates request outcomes into Windows error codes, and packs those codes into an OVERLAPPED
 * record's status word and back.
 */
#include "platform/simulated/IoErrors.h"

namespace platform::simulated {
namespace {

constexpr ULONG_PTR win32Facility = 0xC0070000;

} // namespace

DWORD errorOf(sim::IoStatus status, std::uint32_t injectedError) {
    switch (status) {
    case sim::IoStatus::Success:
        return ERROR_SUCCESS;
    case sim::IoStatus::DeviceFailure:
        return ERROR_GEN_FAILURE;
    case sim::IoStatus::NotConnected:
        return ERROR_DEVICE_NOT_CONNECTED;
    case sim::IoStatus::Cancelled:
        return ERROR_OPERATION_ABORTED;
    case sim::IoStatus::InjectedError:
        return injectedError;
    }
    // Reached only by a value outside the cases above.
    return ERROR_GEN_FAILURE;
}

ULONG_PTR overlappedStatusOf(DWORD error) {
    // Codes up to 0xFFFF survive the round trip: 995 becomes 0xC00703E3 and comes back as 995.
    return error == ERROR_SUCCESS ? 0 : win32Facility | (error & 0xFFFF);
}

DWORD errorOfOverlappedStatus(ULONG_PTR status) {
    return static_cast<DWORD>(status & 0xFFFF);
}

} // namespace platform::simulated
