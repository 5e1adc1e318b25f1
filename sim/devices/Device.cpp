/*
 * Forwards what a chip asks of its port, passing the device itself along so that the receiver
 * knows whom it concerns. The bus supplies the time, timers and report delivery, while plug and
 * play handles departures and returns. Both are held by reference and must outlive the device.
 */
#include "sim/devices/Device.h"

#include "sim/bus/HidBus.h"
#include "sim/pnp/PlugAndPlay.h"

#include <algorithm>

namespace sim {

// Members are initialised in the order the header declares them: `chip` has to stay ahead of
// `description`, which is what the chip's attach returns.
Device::Device(HidBus& bus, PlugAndPlay& plugAndPlay, DeviceSetup setup, UsbLocation location)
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
    , bus_(bus)
    , plugAndPlay_(plugAndPlay) {
    for (const Fault& fault : setup.faults)
        faults.add(fault);
}

std::int64_t Device::nowUs() const {
    return bus_.clock().nowUs();
}

void Device::sendInputReport(std::size_t collection, std::vector<std::uint8_t> report) {
    bus_.deliverInput(*this, collection, std::move(report));
}

void Device::after(std::chrono::microseconds delay, std::function<void()> action) {
    bus_.runLater(delay.count(), std::move(action));
}

void Device::leaveBus() {
    plugAndPlay_.unplug(*this);
}

void Device::reEnumerate(UsbDescription next, std::chrono::microseconds away) {
    plugAndPlay_.reEnumerate(*this, std::move(next), away.count());
}

void Device::violation(std::string text) {
    bus_.addViolation(*this, std::move(text));
}

const HidCollectionDescription* Device::collection(std::size_t index) const {
    for (const auto& usbInterface : description.interfaces) {
        if (index < usbInterface.collections.size())
            return &usbInterface.collections[index];
        // With interfaces of 2 and 3 collections, index 3 becomes 1 in the second interface.
        index -= usbInterface.collections.size();
    }
    return nullptr;
}

// The list holds weak references, so a handle counts only while it still exists and is alive.
bool Device::hasOpenHandles() const {
    return std::ranges::any_of(handles, [](const auto& weak) {
        const auto handle = weak.lock();
        return handle && handle->alive;
    });
}

} // namespace sim
