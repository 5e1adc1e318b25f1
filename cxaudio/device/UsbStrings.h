#pragma once

// The USB strings a device reports through its HID interface: each read into the caller's
// buffer, at most 254 bytes of it, ending with a zero at the end of the buffer.

#include "platform/WindowsTypes.h"

#include <cstdint>
#include <functional>

namespace cxaudio {

class UsbStrings {
public:
    explicit UsbStrings(HANDLE device)
        : device_(device) {}

    std::int32_t Manufacturer(WCHAR* buffer, std::uint32_t size) const;
    std::int32_t Product(WCHAR* buffer, std::uint32_t size) const;
    // Empty when the device answers with its strings' language ID instead.
    std::int32_t SerialNumber(WCHAR* buffer, std::uint32_t size) const;
    std::int32_t Indexed(std::uint32_t index, WCHAR* buffer, std::uint32_t size) const;

private:
    // One HID string request through the given handle into a buffer of the given bytes.
    using Request = std::function<BOOLEAN(HANDLE, WCHAR*, ULONG)>;

    std::int32_t Read(const char* requestName, WCHAR* buffer, std::uint32_t size,
                      const Request& request) const;

    HANDLE device_;
};

} // namespace cxaudio
