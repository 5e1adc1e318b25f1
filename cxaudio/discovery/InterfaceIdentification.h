#pragma once

// Which chip family a HID interface belongs to, and whether it is the device asked for.

#include "cxaudio/core/CxHidInterface.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

struct DeviceRequest {
    // -1: any family.
    std::int32_t deviceType = -1;
    // 0: any.
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // Null: any interface; otherwise only the interface at this path is the device.
    const WCHAR* path = nullptr;
};

struct Identification {
    bool found = false;
    std::int32_t deviceType = -1;
    std::uint32_t deviceFlags = 0;
};

// Compares the interface's description and its indexed string 41, read through `device`,
// with each chip family in turn.
Identification IdentifyInterface(HANDLE device, const CxHidInterface& description,
                                 const DeviceRequest& request);

} // namespace cxaudio
