/*
 * Keeps a record for each accepted overlapped transfer, keyed by its event, from registration
 * until the system has finished with it. A waiter thread that sees an event signalled calls
 * completeRequest, which turns the system's result into the promise's value and drops the record.
 * Cancelling answers the promise at once and parks the record in a second map until the transfer
 * really ends. The waiters are given the handler's own mutex, so registration, cancellation and
 * completion exclude one another.
 */
#include "hid/WindowsEventHandler.h"

#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"

#include <algorithm>

namespace hid {

namespace {

// Asks without waiting, so the caller checks first that the transfer has finished. A read of 65
// bytes gives {true, 65}, an aborted one {false, -2}, and other failures {false, -1} with the
// system's error.
AbstractHidDevice::AsyncOpResult outcomeOf(PendingRequest& request) {
    DWORD transferred = 0;
    if (GetOverlappedResult(request.file, request.overlapped->get(), &transferred, FALSE))
        return {true, static_cast<std::int32_t>(transferred), request.buffer, request.reportId, 0};
    const DWORD error = GetLastError();
    const bool aborted = error == ERROR_OPERATION_ABORTED || error == ERROR_CANCELLED;
    return {false, aborted ? -2 : -1, request.buffer, request.reportId, error};
}

void eraseFirst(std::vector<HANDLE>& events, HANDLE event) {
    const auto found = std::find(events.begin(), events.end(), event);
    if (found != events.end())
        events.erase(found);
}

} // namespace

WindowsEventHandler& WindowsEventHandler::instance() {
    static WindowsEventHandler handler;
    return handler;
}

WindowsEventHandler::WindowsEventHandler() {
    waiterWithRoom();
}

void WindowsEventHandler::registerRequest(HANDLE file, AbstractHidDevice::Buffer buffer,
                                          std::unique_ptr<OverlappedControl> overlapped,
                                          std::shared_ptr<OpPromise> promise) {
    std::lock_guard guard(lock);
    const HANDLE event = overlapped->event();
    EventWaiter& waiter = waiterWithRoom();
    waitList.push_back(event);
    waiter.watch(event);
    // The lock is still held here, so a transfer that has already ended cannot reach
    // completeRequest before its record exists.
    requests.emplace(event, PendingRequest{.file = file,
                                           .overlapped = std::move(overlapped),
                                           .buffer = std::move(buffer),
                                           .promise = std::move(promise),
                                           .waiter = &waiter});
}

void WindowsEventHandler::cancelRequestsOn(HANDLE file) {
    std::lock_guard guard(lock);
    // In registration order.
    const std::vector<HANDLE> events = waitList;
    // The loop walks a copy because eraseFirst shortens waitList on the way.
    for (const HANDLE event : events) {
        const auto pending = requests.find(event);
        if (pending == requests.end() || pending->second.file != file)
            continue;
        eraseFirst(waitList, event);
        auto record = requests.extract(pending);
        PendingRequest& request = record.mapped();
        // Once the record has left requests, completeRequest finds it under cancelled and does not
        // set the promise a second time.
        request.promise->set_value({false, -2, request.buffer, 0, 0});
        CancelIoEx(request.file, request.overlapped->get());
        // Its waiter releases it once the system has finished with the transfer.
        cancelled.insert(std::move(record));
    }
    CancelIoEx(file, nullptr);
}

std::vector<HANDLE> WindowsEventHandler::pendingEvents() const {
    std::lock_guard guard(lock);
    return waitList;
}

void WindowsEventHandler::completeRequest(HANDLE event) {
    std::lock_guard guard(lock);
    if (const auto pending = requests.find(event); pending != requests.end()) {
        // A failed wait asks about every request; one still in progress stays as it is.
        if (!pending->second.overlapped->finished())
            return;
        pending->second.promise->set_value(outcomeOf(pending->second));
        eraseFirst(waitList, event);
        release(requests, pending);
        return;
    }
    const auto retired = cancelled.find(event);
    if (retired != cancelled.end() && retired->second.overlapped->finished())
        release(cancelled, retired);
}

void WindowsEventHandler::release(Records& records, Records::iterator record) {
    // The waiter must let go of the event before the erase destroys the record and its control
    // block.
    record->second.waiter->unwatch(record->first);
    records.erase(record);
}

EventWaiter& WindowsEventHandler::waiterWithRoom() {
    for (const auto& waiter : waiters) {
        if (!waiter->isFull())
            return *waiter;
    }
    // Records point at their waiter, and the unique_ptr keeps that address stable when the vector
    // grows.
    waiters.push_back(
        std::make_unique<EventWaiter>(lock, [this](HANDLE event) { completeRequest(event); }));
    return *waiters.back();
}

} // namespace hid
