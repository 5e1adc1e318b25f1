#pragma once

// A plain read and write handle to a HID device found by its IDs, without a device object.

#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

// The first present HID interface whose path names both IDs; INVALID_HANDLE_VALUE if none.
HANDLE OpenDeviceByIds(std::uint16_t vendorId, std::uint16_t productId);
// What closing returned; an invalid handle gives 0 at once.
BOOL CloseDeviceHandle(HANDLE handle);

} // namespace cxaudio
