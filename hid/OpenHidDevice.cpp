/*
 * Builds a WindowsHidDevice either from a path, which is opened before the device is returned, or
 * on lent handles, where no open is made here.
 */
#include "hid/OpenHidDevice.h"

#include "hid/WindowsDeviceDescriptorHandle.h"
#include "hid/WindowsHidDevice.h"

namespace hid {

namespace {

constexpr int readWrite = 3;

} // namespace

std::shared_ptr<AbstractHidDevice> openHidDevice(const std::wstring& path) {
    auto device =
        std::make_shared<WindowsHidDevice>(std::make_shared<WindowsDeviceDescriptorHandle>(path));
    // On failure the new device is released on return, so the caller gets null and not a closed
    // device.
    if (!device->open_impl(readWrite, readWrite, device->descriptor()))
        return nullptr;
    return device;
}

std::shared_ptr<AbstractHidDevice> openHidDevice(std::shared_ptr<HandleSource> lent) {
    return std::make_shared<WindowsHidDevice>(std::move(lent));
}

} // namespace hid
