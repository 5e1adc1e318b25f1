#pragma once

#include "hid/WindowsHidDevice.h"
#include "platform/DeviceFiles.h"
#include "platform/WindowsTypes.h"
#include "sim/machine/Machine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The HID collections of a simulated machine, found and opened as the program finds and opens
// them.
namespace testsupport {

// The HID interface paths of the machine, in the order of its tree.
std::vector<std::wstring> hidPaths(const sim::Machine& machine);
// The path of the first collection of the device with these IDs; empty when there is none.
std::wstring hidPath(const sim::Machine& machine, std::uint16_t vendorId, std::uint16_t productId);
// The same, waiting up to 5 s of machine time for the device to arrive.
std::wstring waitForHidPath(const sim::Machine& machine, std::uint16_t vendorId,
                            std::uint16_t productId);

// The first HID collection of the installed machine, opened with `access`.
HANDLE openFirstCollection(DWORD access = GENERIC_READ | GENERIC_WRITE, bool overlapped = true);

// The installed machine's HID collection number `index`, opened for reading and writing.
std::unique_ptr<hid::WindowsHidDevice> openHidDevice(std::size_t index = 0);
// The HID collection at `path`, opened for reading and writing; null when it does not open.
std::unique_ptr<hid::WindowsHidDevice> openHidDevice(const std::wstring& path);

// Whether a HID handle still answers.
bool handleAnswers(HANDLE handle);

hid::AbstractHidDevice::Buffer bytes(std::vector<std::uint8_t> values);

} // namespace testsupport
