#pragma once

#include <string>

namespace detect {

// Where a USB device is plugged in, as the system names the place: the first location path of
// the USB device node that carries it, for example PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)#USB(2)
// (port 2 of the hub at port 3 of the root hub). A device that leaves the bus and comes back at
// its port in another mode has the same location; devices at different ports have different
// ones. Empty when the system cannot tell (the device is not present, or its node has no
// location path): a caller matching devices by place then matches without it.

// Of the device that carries the HID interface `devicePath`; to be read while it is present.
std::wstring usbLocationOfInterface(const std::wstring& devicePath);
// Of the USB device node with the device ID `usbDeviceId` (a DeviceInstance's usbDeviceId).
std::wstring usbLocationOfDevice(const std::wstring& usbDeviceId);

} // namespace detect
