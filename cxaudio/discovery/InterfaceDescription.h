#pragma once

// What the HID class driver tells of an interface: attributes and capabilities.

#include "cxaudio/core/CxHidInterface.h"
#include "platform/WindowsTypes.h"

namespace cxaudio {

// Fills the identity, report lengths and capability counts of `record` through `device`;
// false, with the failure logged, when the driver cannot tell.
bool DescribeInterface(HANDLE device, CxHidInterface& record);

void LogInterfaceDescription(const WCHAR* path, const CxHidInterface& record);

} // namespace cxaudio
