#pragma once

#include "sim/usb/HidCapabilities.h"
#include "sim/usb/LinkCollection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// One top-level HID collection of a USB interface: what the HID class driver exposes as a
// device interface of its own.
struct HidCollectionDescription {
    HidCapabilities capabilities;
    // Empty: the top-level collection alone.
    std::vector<LinkCollection> linkCollections;
    std::optional<std::wstring> friendlyName;
    std::optional<std::wstring> description = L"HID-compliant device";
    // The bus that enumerates the collection's node, first part of its instance ID.
    std::wstring enumerator = L"HID";
    // The configuration manager's problem code of the collection's node; 0: none.
    std::uint32_t problem = 0;
};

} // namespace sim
