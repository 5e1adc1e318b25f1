#pragma once

#include "hid/AbstractHidDevice.h"
#include "hid/EventWaiter.h"
#include "hid/OverlappedControl.h"
#include "hid/PendingRequest.h"
#include "hid/Promise.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace hid {

// Finishes the overlapped reads and writes of every WindowsHidDevice of the process: it waits
// on the events of all pending requests and completes each request's promise with the outcome
// the system reports. One waiting thread serves up to 62 requests; more requests get more
// threads, so that every pending request is always waited on.
class WindowsEventHandler {
public:
    using OpPromise = hidutil::promise<AbstractHidDevice::AsyncOpResult>;

    // The process's handler, created on the first call.
    static WindowsEventHandler& instance();

    WindowsEventHandler(const WindowsEventHandler&) = delete;
    WindowsEventHandler& operator=(const WindowsEventHandler&) = delete;

    // A read or write the system accepted on `file`, a device's handle.
    void registerRequest(HANDLE file, AbstractHidDevice::Buffer buffer,
                         std::unique_ptr<OverlappedControl> overlapped,
                         std::shared_ptr<OpPromise> promise);
    // Completes the requests pending on `file` as cancelled (-2, error 0) and cancels their
    // transfers, before the handle is closed.
    void cancelRequestsOn(HANDLE file);

    // The events of the pending requests, in registration order.
    std::vector<HANDLE> pendingEvents() const;

private:
    using Records = std::map<HANDLE, PendingRequest>;

    WindowsEventHandler();

    // On the thread that waits on `event`, once it is signalled.
    void completeRequest(HANDLE event);
    void release(Records& records, Records::iterator record);
    EventWaiter& waiterWithRoom();

    mutable std::recursive_mutex lock;
    std::vector<HANDLE> waitList;
    Records requests;
    // Cancelled requests whose transfers the system has not finished; their control blocks and
    // buffers are kept until it has.
    Records cancelled;
    // Last, so that the threads end before the events they wait on are closed.
    std::vector<std::unique_ptr<EventWaiter>> waiters;
};

} // namespace hid
