#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace hid {

// A thread of its own, started by the first task, that runs queued tasks one after another,
// first in first out, until it is stopped. Tasks still queued then are dropped without running.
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

    std::list<Task> queue;
    std::mutex queueLock;
    std::condition_variable queueCondition;
    std::atomic<bool> stopping{false};
    std::mutex joinLock;
    std::thread thread;
};

} // namespace hid
