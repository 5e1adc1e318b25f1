#pragma once

#include "detect/DeviceInstance.h"
#include "platform/DeviceManagement.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace detect {

// Fills `instance` for the interface `devicePath` of class `interfaceClass` from the device
// tree: instance ID, names, the USB device node's ID, and vendor and product ID from the
// hardware ID. False when the device is not found or carries no vendor or product ID; the
// instance may then be partly filled. The device path is left to the caller.
bool identifyDevice(const GUID& interfaceClass, const std::wstring& devicePath,
                    DeviceInstance& instance);

// The hexadecimal number in the (at most) four characters after the first `prefix` in `text`,
// kept to 16 bits; a character that is no hexadecimal digit counts as 0. 0 without the prefix.
std::uint16_t parseUsbId(std::wstring_view text, std::wstring_view prefix);

// The top of the chain of nodes from `node` up that carry its vendor and product ID: from the
// node above a HID collection, the USB device node, never the hub above it (which may carry
// IDs of its own). `node` itself when it carries no vendor or product ID.
DEVINST findUsbDeviceNode(DEVINST node);

} // namespace detect
