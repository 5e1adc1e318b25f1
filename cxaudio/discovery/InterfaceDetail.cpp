/*
 * Fetches the path of a device interface in two steps: a call without a buffer yields the size,
 * then a second call fills a buffer of that size. Fetch keeps the buffer in the object, and Path
 * points into it, so a path lasts only as long as the object and until the next Fetch.
 */
#include "cxaudio/discovery/InterfaceDetail.h"

#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "platform/KernelObjects.h"

#include <cstddef>
#include <new>

namespace cxaudio {

InterfaceDetail::InterfaceDetail(const Texts& texts)
    : texts_(texts) {}

InterfaceDetail::Outcome InterfaceDetail::Fetch(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& data) {
    LogMessage(texts_.infoFlags, texts_.sizeQuery);
    DWORD size = 0;
    // With no buffer this call is expected to fail, so success is the unexpected case.
    if (SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr)) {
        LogMessage(texts_.errorFlags, texts_.sizeQueryUnexpected);
        return Outcome::Skipped;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
        size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        LogMessage(texts_.errorFlags, texts_.sizeQueryFailed);
        return Outcome::Skipped;
    }
    if (texts_.allocation)
        LogValue(texts_.infoFlags, texts_.allocation, static_cast<std::int32_t>(size));
    // Zeroed, with room for a terminator of our own behind what the system writes.
    const std::size_t words =
        (std::size_t{size} + sizeof(WCHAR) + sizeof(DWORD) - 1) / sizeof(DWORD);
    buffer_.reset(new (std::nothrow) DWORD[words]());
    if (!buffer_) {
        LogMessage(texts_.errorFlags, texts_.noMemory);
        return Outcome::NoMemory;
    }
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer_.get());
    // The fixed size of the structure, not of the buffer; the system rejects the call otherwise.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    LogMessage(texts_.infoFlags, texts_.fetch);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr)) {
        LogMessage(texts_.errorFlags, texts_.fetchFailed);
        return Outcome::Skipped;
    }
    return Outcome::Fetched;
}

const WCHAR* InterfaceDetail::Path() const {
    return reinterpret_cast<const SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer_.get())->DevicePath;
}

} // namespace cxaudio
