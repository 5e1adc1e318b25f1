#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace hid {

// A thread of its own, started by the first task, that runs queued tasks one after another,
// first in first out, until it is stopped. Tasks still queued then are dropped without running.
// After a task the thread spins briefly for the next one before it sleeps, and a post wakes it
// only when it sleeps: requests made one after another cost no wake-up.
class RequestWorker {
public:
    using Task = std::function<void()>;

    RequestWorker() = default;
    ~RequestWorker();

    RequestWorker(const RequestWorker&) = delete;
    RequestWorker& operator=(const RequestWorker&) = delete;

    bool isRunning() const { return !stopping.load(); }
    // A task posted after stop() is dropped at once.
    void post(Task task);
    // Drops the queued tasks, then waits for the running one and ends the thread.
    void stop();

private:
    void run();
    // The next task, waited for; none once stopped.
    std::optional<Task> next();

    std::deque<Task> queue;
    std::mutex queueLock;
    std::condition_variable queueCondition;
    std::atomic<bool> stopping{false};
    // Counted after each post, for the worker to spin on without the lock.
    std::atomic<std::uint64_t> posted{0};
    // Set under the lock before the worker's last look at the queue, cleared once it has work.
    std::atomic<bool> sleeping{false};
    // The worker's own count of tasks taken.
    std::uint64_t taken = 0;
    std::mutex joinLock;
    std::thread thread;
};

} // namespace hid
