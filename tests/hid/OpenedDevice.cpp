/*
 * Opens a HID collection of the current simulated machine for a test, either by path or by its
 * place in the machine's path list, and wraps byte values in shared buffers. The index form looks
 * up the path and leaves the opening to the path form.
 */
#include "tests/hid/OpenedDevice.h"

#include "hid/WindowsDeviceDescriptorHandle.h"
#include "platform/simulated/MachineAccess.h"
#include "tests/platform/SimulatedPc.h"

namespace opened_device {

std::unique_ptr<hid::WindowsHidDevice> open(std::size_t index) {
    const auto machine = platform::simulated::MachineAccess::current();
    // An index beyond the list makes `at` throw; it does not give null.
    return open(simulated_pc::hidPaths(*machine).at(index));
}

std::unique_ptr<hid::WindowsHidDevice> open(const std::wstring& path) {
    auto descriptor = std::make_shared<hid::WindowsDeviceDescriptorHandle>(path);
    auto device = std::make_unique<hid::WindowsHidDevice>(descriptor);
    // The device and the opening share one descriptor; when opening fails, the device is destroyed
    // on return.
    return device->open_impl(3, 3, descriptor) ? std::move(device) : nullptr;
}

hid::AbstractHidDevice::Buffer bytes(std::vector<std::uint8_t> values) {
    return std::make_shared<std::vector<std::uint8_t>>(std::move(values));
}

} // namespace opened_device
