#pragma once

// Finding a Conexant chip among the present HID interfaces and connecting to it.

#include "cxaudio/device/CxAudioHidDevice.h"
#include "cxaudio/discovery/InterfaceIdentification.h"

#include <cstdint>

namespace cxaudio {

// A type of -1 and IDs of 0 accept any. The device comes with two references: one for the
// caller, one for the current-device slot that keeps it. `status` may be null.
CxAudioHidDevice* Connect(std::int32_t deviceType, std::uint16_t vendorId, std::uint16_t productId,
                          std::int32_t* status);
CxAudioHidDevice* Connect(const DeviceRequest& request, std::int32_t* status);

} // namespace cxaudio
