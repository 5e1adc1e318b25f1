#pragma once

#include <cstdint>

namespace sim {

// One collection of a HID report descriptor; node 0 is the top-level collection.
struct LinkCollection {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::uint16_t parent = 0;
    std::uint8_t collectionType = 1; // application
    bool isAlias = false;
};

} // namespace sim
