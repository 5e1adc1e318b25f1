/*
 * Runs one thread that waits on a changing list of events and passes signalled ones to a callback.
 * Each round waits on a fresh copy of the list, so `watch` sets the wake event to cut the current
 * wait short, while `unwatch`, called on the thread itself, takes effect in the next round.
 */
#include "hid/EventWaiter.h"

#include <algorithm>

namespace hid {

// `thread` is the last member, so the lock, the callback and both events exist before run() uses
// them.
EventWaiter::EventWaiter(std::recursive_mutex& lock, std::function<void(HANDLE)> signalled)
    : lock(lock)
    , signalled(std::move(signalled))
    , quitEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    , wakeEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    , thread([this] { run(); }) {}

EventWaiter::~EventWaiter() {
    SetEvent(quitEvent);
    // Joined before the events are closed, since the thread waits on them. The caller must not
    // hold the owner's lock here: the thread may need it in waitSet before it sees the quit event.
    thread.join();
    CloseHandle(quitEvent);
    CloseHandle(wakeEvent);
}

void EventWaiter::watch(HANDLE event) {
    events.push_back(event);
    SetEvent(wakeEvent);
}

void EventWaiter::unwatch(HANDLE event) {
    const auto found = std::find(events.begin(), events.end(), event);
    if (found != events.end())
        events.erase(found);
}

std::vector<HANDLE> EventWaiter::waitSet() {
    std::vector<HANDLE> set;
    {
        std::lock_guard guard(lock);
        set = events;
    }
    set.push_back(quitEvent);
    set.push_back(wakeEvent);
    return set;
}

void EventWaiter::run() {
    for (;;) {
        const std::vector<HANDLE> set = waitSet();
        // With 3 watched events the set has 5 entries: quit at index 3, wake at 4, and a result of
        // 1 means the second event. WAIT_FAILED lies above them all and falls through to the end
        // of the loop.
        const DWORD quitIndex = static_cast<DWORD>(set.size() - 2);
        const DWORD result =
            WaitForMultipleObjects(quitIndex + 2, set.data(), FALSE, INFINITE) - WAIT_OBJECT_0;
        if (result == quitIndex)
            return;
        if (result == quitIndex + 1)
            continue;
        if (result < quitIndex) {
            signalled(set[result]);
            continue;
        }
        // The wait failed: every event is asked about once; unfinished ones stay watched.
        std::for_each(set.begin(), set.begin() + quitIndex, signalled);
    }
}

} // namespace hid
