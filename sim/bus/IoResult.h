#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

enum class IoStatus {
    Success,
    DeviceFailure, // the chip stalled the request
    NotConnected,  // the device has left the bus
    Cancelled,
    InjectedError, // a fault of the scenario; `error` holds its system error code
};

// How a request to a device ended. A read carries the report it got.
struct IoResult {
    IoStatus status = IoStatus::Success;
    std::uint32_t error = 0;
    std::size_t transferred = 0;
    std::vector<std::uint8_t> data;
};

} // namespace sim
