#pragma once

#include "sim/devices/Device.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

// The machine's devices, and the one lock that guards them together with what the HID bus and
// plug and play keep about them (handles, requests, the device tree): a device that leaves
// fails its requests in the same step.
class DeviceList {
public:
    std::mutex& mutex() const { return mutex_; }
    // With the lock held.
    const std::vector<std::unique_ptr<Device>>& all() const { return devices_; }
    Device& add(std::unique_ptr<Device> device);
    // Throws std::invalid_argument when no device has the name. With the lock held, or while no
    // device is being added.
    Device& named(const std::string& name) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Device>> devices_;
};

} // namespace sim
