#pragma once

// What the detector asks the setup API and the configuration manager about a device.

#include "platform/DeviceManagement.h"

#include <optional>
#include <string>

namespace detect {

// The path of a listed interface, read with the two-call size query; none when the system
// gives no path or one longer than an interface path can be.
std::optional<std::wstring> InterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& entry);
// True when the device node can be used: located, its status read, and no problem.
bool NodeUsable(const std::wstring& instanceId);

} // namespace detect
