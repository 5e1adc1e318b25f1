#pragma once

#include "platform/KernelObjects.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace hid {

// One thread that waits on up to 62 events at once, besides its own quit and wake events, and
// hands each signalled event to `signalled`. Its list of events is guarded by the owner's lock.
// Only this thread closes the events it watches (through `signalled` and `unwatch`), so that no
// event is closed while it is waited on.
class EventWaiter {
public:
    static constexpr std::size_t capacity = MAXIMUM_WAIT_OBJECTS - 2;

    EventWaiter(std::recursive_mutex& lock, std::function<void(HANDLE)> signalled);
    ~EventWaiter();

    EventWaiter(const EventWaiter&) = delete;
    EventWaiter& operator=(const EventWaiter&) = delete;

    // With the owner's lock held.
    bool isFull() const { return events.size() >= capacity; }
    // With the owner's lock held; the thread takes the event into its next wait.
    void watch(HANDLE event);
    // With the owner's lock held, on this waiter's own thread.
    void unwatch(HANDLE event);

private:
    void run();
    // The events to wait on, then the quit and the wake event; the copy is made under the lock.
    std::vector<HANDLE> waitSet();

    std::recursive_mutex& lock;
    const std::function<void(HANDLE)> signalled;
    std::vector<HANDLE> events;
    const HANDLE quitEvent;
    const HANDLE wakeEvent;
    std::thread thread;
};

} // namespace hid
