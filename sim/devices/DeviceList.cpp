/*
 * Owns the devices in the order added and finds them by name, the first match winning.
 */
#include "sim/devices/DeviceList.h"

#include <algorithm>
#include <stdexcept>

namespace sim {

Device& DeviceList::add(std::unique_ptr<Device> device) {
    devices_.push_back(std::move(device));
    // The reference survives later additions, because a growing vector moves the pointers, not the
    // devices.
    return *devices_.back();
}

Device& DeviceList::named(const std::string& name) const {
    const auto it =
        std::ranges::find(devices_, name, [](const auto& device) { return device->name; });
    if (it == devices_.end())
        throw std::invalid_argument("no device named " + name);
    return **it;
}

} // namespace sim
