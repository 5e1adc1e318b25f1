/*
 * Connects a chip model with the machine: the chip sees the device as its ChipPort, and its calls
 * are passed on to the Machine with the device added. Several of these calls take the machine's
 * mutex, so the chip has to be called without it.
 */
#include "sim/Device.h"

#include "sim/Machine.h"

namespace sim {

// The chip may adjust the description in attach(), so chip has to be declared before description.
Device::Device(Machine& machine, DeviceSetup setup, UsbLocation location)
    : name(std::move(setup.name))
    , location(location)
    , chip(std::move(setup.chip))
    , latencyUs(setup.latencyUs)
    , writesCompleteAtOnce(setup.writesCompleteAtOnce)
    , installUs(setup.installUs)
    , description(chip->attach(std::move(setup.description)))
    , unplugAfterReports(setup.unplugAfterReports)
    , removalRequestAfterReports(setup.removalRequestAfterReports)
    , vetoesRemoval(setup.vetoesRemoval)
    , machine_(machine) {
    for (const Fault& fault : setup.faults)
        faults.add(fault);
}

std::int64_t Device::nowUs() const {
    return machine_.clock().nowUs();
}

void Device::sendInputReport(std::size_t collection, std::vector<std::uint8_t> report) {
    machine_.deliverInput(*this, collection, std::move(report));
}

// The action runs on the machine's worker, which also runs the chip's report handlers, so the two
// don't overlap.
void Device::after(std::chrono::microseconds delay, std::function<void()> action) {
    machine_.worker_.at(nowUs() + delay.count(), std::move(action));
}

void Device::leaveBus() {
    machine_.unplug(*this);
}

void Device::reEnumerate(UsbDescription next, std::chrono::microseconds away) {
    machine_.reEnumerate(*this, std::move(next), away.count());
}

void Device::violation(std::string text) {
    machine_.addViolation(*this, std::move(text));
}

// Counts collections across the interfaces: with one collection in the first and two in the
// second, index 2 is the second interface's last. An index past the end gives null.
const HidCollectionDescription* Device::collection(std::size_t index) const {
    for (const auto& usbInterface : description.interfaces) {
        if (index < usbInterface.collections.size())
            return &usbInterface.collections[index];
        index -= usbInterface.collections.size();
    }
    return nullptr;
}

} // namespace sim
