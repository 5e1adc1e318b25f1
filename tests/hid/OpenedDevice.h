#pragma once

#include "hid/WindowsHidDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Devices of the installed simulated machine, opened as the program opens them.
namespace opened_device {

// The machine's HID collection number `index`, opened for reading and writing.
std::unique_ptr<hid::WindowsHidDevice> open(std::size_t index = 0);
// The HID collection at `path`, opened for reading and writing; null when it does not open.
std::unique_ptr<hid::WindowsHidDevice> open(const std::wstring& path);

hid::AbstractHidDevice::Buffer bytes(std::vector<std::uint8_t> values);

} // namespace opened_device
