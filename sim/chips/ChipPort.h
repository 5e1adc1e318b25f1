#pragma once

#include "sim/usb/UsbDescription.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim {

// What a chip model can do to the machine it is plugged into. Called on the machine's worker
// thread only, like the chip model itself.
class ChipPort {
public:
    virtual ~ChipPort() = default;

    // Machine time in microseconds.
    virtual std::int64_t nowUs() const = 0;
    // Sends an input report (report ID first) on the numbered top-level collection, counted
    // over all interfaces in the order of the description. The HID class driver pads or cuts
    // it to the collection's input report length.
    virtual void sendInputReport(std::size_t collection, std::vector<std::uint8_t> report) = 0;
    // Runs `action` on the worker once `delay` of machine time has passed.
    virtual void after(std::chrono::microseconds delay, std::function<void()> action) = 0;
    // Drops off the bus: opened handles fail, pending requests end with "not connected".
    virtual void leaveBus() = 0;
    // Leaves the bus and comes back after `away` presenting `next`.
    virtual void reEnumerate(UsbDescription next, std::chrono::microseconds away) = 0;
    // Records a request that a real chip would not accept; part of the final state.
    virtual void violation(std::string text) = 0;
};

} // namespace sim
