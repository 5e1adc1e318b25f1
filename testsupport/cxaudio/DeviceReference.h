#pragma once

#include "cxaudio/device/CxAudioHidDevice.h"

#include <memory>

// One reference to a device object, released when the test lets go of it.
struct ReleaseDevice {
    void operator()(cxaudio::ICxAudioBase* device) const { device->Release(); }
};
using DeviceReference = std::unique_ptr<cxaudio::CxAudioHidDevice, ReleaseDevice>;
