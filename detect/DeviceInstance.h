#pragma once

#include "detect/DeviceIdInfo.h"

#include <string>

// One device a detector found. The detector creates, owns and deletes it; listeners borrow it.
class DeviceInstance {
public:
    // The friendly name, or the device description when there is no friendly name.
    std::wstring name;
    bool hasFriendlyName = false;
    // The interface path in lower case: the detector's key for the device, and what it opens.
    std::wstring devicePath;
    // The device ID of the USB device node that carries the device.
    std::wstring usbDeviceId;
    // The instance ID of the interface's device in lower case; empty: no status check on open.
    std::wstring instanceId;
    // Vendor and product ID from the hardware ID, idKind 1, the class it was found under.
    DeviceIdInfo id;
};
