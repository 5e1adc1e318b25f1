#pragma once

#include "hid/SpinUntil.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace hidutil::internal {

// The shared state of one device request: empty until its result is stored. A waiter spins
// briefly before it sleeps, and the completing thread wakes it only when it sleeps, so a result
// that comes soon costs neither side a wake-up.
template <typename T> struct request_state_data {
    std::optional<T> value;
    std::atomic<bool> ready{false};
    // Waiters asleep on `event`; they count themselves before they look at `ready` last.
    std::atomic<int> sleepers{0};
    std::mutex lock;
    std::condition_variable event;

    void store(const T& result) {
        {
            std::lock_guard guard(lock);
            value = result;
        }
        // Set after the lock is released, so that a spinning waiter takes it without a wait.
        // Either the storer sees a sleeper or the sleeper sees `ready` (both sequentially
        // consistent); the empty section lets a sleeper that counted itself reach its wait.
        ready.store(true);
        if (sleepers.load() == 0)
            return;
        { std::lock_guard guard(lock); }
        event.notify_all();
    }

    T wait() {
        if (!ready.load())
            hid::spinUntil([this] { return ready.load(); });
        std::unique_lock guard(lock);
        if (!ready.load()) {
            ++sleepers;
            event.wait(guard, [this] { return ready.load(); });
            --sleepers;
        }
        return *value;
    }
};

} // namespace hidutil::internal
