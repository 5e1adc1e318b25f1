#pragma once

#include "sim/chips/ChipMode.h"
#include "sim/usb/UsbInterfaceDescription.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// What a USB device presents when it is plugged in: its identity, its strings and its HID
// interfaces. A chip that re-enumerates comes back with another description.
struct UsbDescription {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t version = 0x0100;
    std::optional<std::wstring> manufacturer;
    std::optional<std::wstring> product;
    std::optional<std::wstring> serialNumber;
    // String descriptors by index, as HidD_GetIndexedString reads them.
    std::map<std::uint32_t, std::wstring> indexedStrings;
    std::optional<std::wstring> friendlyName;
    std::optional<std::wstring> description;
    // A composite device has a node per interface between the device and its collections.
    bool composite = true;
    std::vector<UsbInterfaceDescription> interfaces;
    // Not presented: the chip's mode behind it, which device faults can be aimed at.
    ChipMode mode = ChipMode::Normal;
};

} // namespace sim
