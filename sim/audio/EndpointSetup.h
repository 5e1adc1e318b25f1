#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// One audio endpoint of the machine. Data flows, roles and states have the system's values
// (render 0, capture 1; console 0, multimedia 1, communications 2; active 1, disabled 2, not
// present 4, unplugged 8).
struct EndpointSetup {
    std::wstring id;
    // No name: the friendly name property holds no value.
    std::optional<std::wstring> name;
    int flow = 0;
    std::uint32_t state = 1;
    // The device whose audio interface it is; its endpoints are unplugged while the device is
    // away or presents other IDs than when it first arrived (its bootloader).
    std::string device;
    std::vector<int> defaultFor;
    // The ID of an endpoint of the same device whose place this one takes once the device has
    // left, as Windows gives a device that was uninstalled new endpoints: until then this one
    // is not present, from then on the other one.
    std::wstring replaces;
};

} // namespace sim
