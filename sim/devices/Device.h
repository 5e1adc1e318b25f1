#pragma once

#include "sim/bus/HidHandle.h"
#include "sim/chips/ChipPort.h"
#include "sim/devices/DeviceSetup.h"
#include "sim/devices/FaultList.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

class HidBus;
class PlugAndPlay;

// A USB device of the machine, plugged in or not, and the port its chip talks through: reports
// and violations go to the HID bus, leaving and coming back to plug and play. The fields are
// guarded by the machine's lock; the chip is touched only on the worker thread.
class Device final : public ChipPort {
public:
    Device(HidBus& bus, PlugAndPlay& plugAndPlay, DeviceSetup setup, UsbLocation location);

    std::int64_t nowUs() const override;
    void sendInputReport(std::size_t collection, std::vector<std::uint8_t> report) override;
    void after(std::chrono::microseconds delay, std::function<void()> action) override;
    void leaveBus() override;
    void reEnumerate(UsbDescription next, std::chrono::microseconds away) override;
    void violation(std::string text) override;

    // The top-level collection numbered over all interfaces, or null.
    const HidCollectionDescription* collection(std::size_t index) const;
    bool hasOpenHandles() const;

    const std::string name;
    // Where it is plugged in, in every mode it comes back in.
    const UsbLocation location;
    const std::unique_ptr<ChipModel> chip;
    const std::int64_t latencyUs;
    const bool writesCompleteAtOnce;
    const std::int64_t installUs;
    UsbDescription description;
    FaultList faults;
    std::optional<std::uint64_t> unplugAfterReports;
    std::optional<std::uint64_t> removalRequestAfterReports;
    const bool vetoesRemoval;
    // The outcome of each safe removal asked for: "granted" or "refused".
    std::vector<std::string> removalRequests;
    std::uint64_t reports = 0;
    // Real time (not machine time) at the first and the last report the chip handled: how long
    // a program took over them, against the device's own latency, for benchmarks.
    std::chrono::steady_clock::time_point firstReportAt;
    std::chrono::steady_clock::time_point lastReportAt;
    // Real time by which the chip took up its reports later than their latency: the delay of
    // the simulation itself (its worker waking late), which no program could have spared.
    std::chrono::steady_clock::duration lateBy{};
    // Requests that met a stall fault: what a program that gives up late sends in vain.
    std::uint64_t stalledRequests = 0;
    bool plugged = false;
    // Each arrival (true) and departure (false) with its machine time in microseconds.
    std::vector<std::pair<std::int64_t, bool>> plugHistory;
    std::uint64_t generation = 0;
    std::uint32_t node = 0;
    std::vector<std::wstring> collectionPaths;
    std::vector<std::weak_ptr<HidHandle>> handles;
    std::vector<std::string> violations;

private:
    HidBus& bus_;
    PlugAndPlay& plugAndPlay_;
};

} // namespace sim
