#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace sim {

// A thread of the process's own that runs the destructions handed to it, in order; those
// handed over before the process ends are done before it ends. For objects whose last
// reference may go on a thread that their destruction joins.
class DestructionThread {
public:
    static void hand(std::function<void()> destruction);

private:
    DestructionThread();
    ~DestructionThread();
    DestructionThread(const DestructionThread&) = delete;
    DestructionThread& operator=(const DestructionThread&) = delete;

    static DestructionThread& instance();
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool ending_ = false;
    std::thread thread_;
};

} // namespace sim
