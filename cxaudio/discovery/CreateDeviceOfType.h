#pragma once

// Building the device object of a family's class.

#include "cxaudio/device/CxAudioHidDevice.h"

#include <cstdint>

namespace cxaudio {

// The object of the class of `deviceType`, holding one reference, or null for an unknown type
// or without memory. Takes over what `mainInterface` holds when it returns an object.
CxAudioHidDevice* CreateDeviceOfType(std::int32_t deviceType, std::uint32_t deviceFlags,
                                     const CxHidInterface& mainInterface);

} // namespace cxaudio
