#pragma once

#include "hid/AbstractHidDevice.h"
#include "hid/HandleSource.h"

#include <memory>
#include <string>

namespace hid {

// The HID device at `path`, opened for reading and writing and shared with other holders; null
// when it does not open.
std::shared_ptr<AbstractHidDevice> openHidDevice(const std::wstring& path);
// A HID device on the handles `lent` gives it.
std::shared_ptr<AbstractHidDevice> openHidDevice(std::shared_ptr<HandleSource> lent);

} // namespace hid
