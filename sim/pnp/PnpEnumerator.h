#pragma once

#include "sim/pnp/DeviceTree.h"
#include "sim/pnp/UsbLocation.h"
#include "sim/usb/UsbDescription.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// What the bus driver and the HID class driver make of a USB device plugged in at a location:
// the device node below its hub, with its location paths, a node per interface of a composite
// device, a node and a HID interface per top-level collection, with instance IDs, hardware IDs
// and paths in the system's usual forms.
class PnpEnumerator {
public:
    struct Result {
        std::uint32_t deviceNode = 0;
        // One path per top-level collection, in the order of the description.
        std::vector<std::wstring> collectionPaths;
    };

    static Result enumerate(DeviceTree& tree, const UsbDescription& description,
                            const UsbLocation& location);
};

} // namespace sim
