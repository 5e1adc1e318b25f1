/*
 * Identifies a HID device by its path.
 */
#include "hid/WindowsDeviceDescriptorHandle.h"

namespace hid {

WindowsDeviceDescriptorHandle::WindowsDeviceDescriptorHandle(std::wstring devicePath)
    : devicePath(std::move(devicePath)) {}

bool WindowsDeviceDescriptorHandle::equals(const HidDescriptorHandleBase* other) const {
    // The cast gives null for a null `other` as well as for another descriptor type; both compare
    // unequal.
    const auto* windows = dynamic_cast<const WindowsDeviceDescriptorHandle*>(other);
    return windows && windows->devicePath == devicePath;
}

} // namespace hid
