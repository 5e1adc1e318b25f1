#pragma once

#include "sim/chips/ChipModel.h"
#include "sim/devices/Fault.h"
#include "sim/pnp/UsbLocation.h"
#include "sim/usb/UsbDescription.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// One USB device of a machine: what it presents, the chip behind it, how fast it answers and
// which faults it has.
struct DeviceSetup {
    std::string name;
    UsbDescription description;
    std::unique_ptr<ChipModel> chip;
    // Machine time between a request and the chip's handling of it.
    std::int64_t latencyUs = 0;
    // Overlapped writes finish before the call that made them returns.
    bool writesCompleteAtOnce = false;
    // Machine time a driver installation stays pending after the device arrives.
    std::int64_t installUs = 0;
    std::vector<Fault> faults;
    // The device leaves the bus once this many reports reached its chip.
    std::optional<std::uint64_t> unplugAfterReports;
    // Someone asks for the device's safe removal once this many reports reached its chip.
    std::optional<std::uint64_t> removalRequestAfterReports;
    // Another program holds the device and refuses every safe removal.
    bool vetoesRemoval = false;
    bool plugged = true;
    // Where it is plugged in; none: the lowest free port of the root hub.
    std::optional<UsbLocation> location;
};

} // namespace sim
