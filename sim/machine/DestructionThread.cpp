/*
 * Runs queued destructions one at a time on a single thread, started by the first hand-over. The
 * mutex guards the queue and the ending flag, and the destructor joins the thread once the queue
 * is drained.
 */
#include "sim/machine/DestructionThread.h"

namespace sim {

DestructionThread::DestructionThread()
    : thread_([this] { run(); }) {}

DestructionThread::~DestructionThread() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void DestructionThread::hand(std::function<void()> destruction) {
    DestructionThread& self = instance();
    {
        std::lock_guard lock(self.mutex_);
        self.queue_.push_back(std::move(destruction));
    }
    self.wake_.notify_one();
}

DestructionThread& DestructionThread::instance() {
    // Destroyed as the process ends, after it finished what it was handed.
    static DestructionThread thread;
    return thread;
}

void DestructionThread::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
        // Ending counts only once the queue is empty, so remaining work is still done.
        if (queue_.empty())
            return;
        auto destruction = std::move(queue_.front());
        queue_.pop_front();
        // Unlocked while it runs, so that a destruction may hand over another one without
        // deadlock.
        lock.unlock();
        destruction();
        lock.lock();
    }
}

} // namespace sim
