#pragma once

#include "sim/usb/HidCollectionDescription.h"

#include <optional>
#include <string>
#include <vector>

namespace sim {

// One HID interface of a USB device and its top-level collections.
struct UsbInterfaceDescription {
    int number = 0;
    std::vector<HidCollectionDescription> collections;
    std::optional<std::wstring> description = L"USB Input Device";
};

} // namespace sim
