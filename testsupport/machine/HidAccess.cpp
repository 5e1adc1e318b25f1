/*
 * Finds HID collections by listing a machine's device tree and opens them through the platform
 * layer's file calls or the program's own HID classes. The path lookups take the machine as an
 * argument, whereas opening by position uses the machine that is installed at that moment, so one
 * must be installed first.
 */
#include "testsupport/machine/HidAccess.h"

#include "hid/WindowsDeviceDescriptorHandle.h"
#include "platform/DeviceFiles.h"
#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"
#include "platform/simulated/MachineAccess.h"

#include <cstdio>

namespace testsupport {

std::vector<std::wstring> hidPaths(const sim::Machine& machine) {
    std::vector<std::wstring> paths;
    const sim::DeviceTree tree = machine.deviceTree();
    for (const auto& entry : tree.interfaces()) {
        if (entry.interfaceClass == sim::hidInterfaceClass)
            paths.push_back(entry.path);
    }
    return paths;
}

std::wstring hidPath(const sim::Machine& machine, std::uint16_t vendorId, std::uint16_t productId) {
    wchar_t ids[32];
    // The IDs are padded to four lower-case digits, so 0x4b4 gives "vid_04b4". The search below is
    // case-sensitive and relies on paths written the same way.
    std::swprintf(ids, std::size(ids), L"vid_%04x&pid_%04x", vendorId, productId);
    for (const auto& path : hidPaths(machine)) {
        if (path.find(ids) != std::wstring::npos)
            return path;
    }
    return {};
}

std::wstring waitForHidPath(const sim::Machine& machine, std::uint16_t vendorId,
                            std::uint16_t productId) {
    // Checks come before sleeps, so a device already there costs no wait; the last check follows
    // 500 sleeps of 10 ms.
    for (int waited = 0; waited <= 5000; waited += 10) {
        std::wstring path = hidPath(machine, vendorId, productId);
        if (!path.empty())
            return path;
        Sleep(10);
    }
    return {};
}

HANDLE openFirstCollection(DWORD access, bool overlapped) {
    const auto paths = hidPaths(*platform::simulated::MachineAccess::current());
    // at() throws std::out_of_range when the machine has no HID collection; a failed open returns
    // INVALID_HANDLE_VALUE instead. The caller closes the handle.
    return CreateFileW(paths.at(0).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
}

std::unique_ptr<hid::WindowsHidDevice> openHidDevice(std::size_t index) {
    const auto machine = platform::simulated::MachineAccess::current();
    return openHidDevice(hidPaths(*machine).at(index));
}

std::unique_ptr<hid::WindowsHidDevice> openHidDevice(const std::wstring& path) {
    auto descriptor = std::make_shared<hid::WindowsDeviceDescriptorHandle>(path);
    auto device = std::make_unique<hid::WindowsHidDevice>(descriptor);
    // On failure the device is not moved out and is destroyed on return.
    return device->open_impl(3, 3, descriptor) ? std::move(device) : nullptr;
}

bool handleAnswers(HANDLE handle) {
    // The structure's first field is its own size; the other fields start at zero.
    HIDD_ATTRIBUTES attributes{sizeof(attributes)};
    return HidD_GetAttributes(handle, &attributes);
}

hid::AbstractHidDevice::Buffer bytes(std::vector<std::uint8_t> values) {
    return std::make_shared<std::vector<std::uint8_t>>(std::move(values));
}

} // namespace testsupport
