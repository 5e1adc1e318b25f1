#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace hidutil::internal {

// The shared state of one device request: empty until its one result is stored.
template <typename T> struct request_state_data {
    std::unique_ptr<T> value;
    std::atomic<bool> ready{false};
    std::mutex lock;
    std::condition_variable event;

    void store(const T& result) {
        {
            std::lock_guard guard(lock);
            value = std::make_unique<T>(result);
            ready.exchange(true);
        }
        event.notify_all();
    }

    T wait() {
        std::unique_lock guard(lock);
        event.wait(guard, [this] { return ready.load(); });
        return *value;
    }
};

} // namespace hidutil::internal
