#pragma once

#include "hid/AbstractHidDevice.h"
#include "hid/OverlappedControl.h"
#include "hid/Promise.h"

#include <cstdint>
#include <memory>

namespace hid {

class EventWaiter;

// A read or write the system has accepted and not yet finished.
struct PendingRequest {
    // The device's handle when the request was made; it stays open until the request is
    // cancelled.
    HANDLE file = INVALID_HANDLE_VALUE;
    std::unique_ptr<OverlappedControl> overlapped;
    AbstractHidDevice::Buffer buffer;
    std::shared_ptr<hidutil::promise<AbstractHidDevice::AsyncOpResult>> promise;
    std::uint8_t reportId = 0;
    // The thread that waits on the request's event.
    EventWaiter* waiter = nullptr;
};

} // namespace hid
