#pragma once

#include "sim/usb/HidCapabilities.h"
#include "sim/usb/LinkCollection.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// What the HID class driver tells about an opened collection.
struct HidInfo {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t version = 0;
    HidCapabilities capabilities;
    std::vector<LinkCollection> linkCollections; // never empty
    std::optional<std::wstring> manufacturer;
    std::optional<std::wstring> product;
    std::optional<std::wstring> serialNumber;
    std::map<std::uint32_t, std::wstring> indexedStrings;
};

} // namespace sim
