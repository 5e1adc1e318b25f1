/*
 * Runs tasks one at a time on a thread of its own, each once the machine clock has reached its
 * time. The queue is ordered by due time and then by order of submission; tasks still queued when
 * stop() is called are dropped.
 */
#include "sim/MachineWorker.h"

namespace sim {

MachineWorker::MachineWorker(const Clock& clock)
    : clock_(clock)
    , thread_([this] { run(); }) {}

MachineWorker::~MachineWorker() {
    stop();
}

void MachineWorker::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool MachineWorker::isCurrentThread() const {
    return std::this_thread::get_id() == thread_.get_id();
}

void MachineWorker::at(std::int64_t machineUs, std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.emplace(std::pair(machineUs, sequence_++), std::move(task));
    }
    wake_.notify_one();
}

void MachineWorker::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (queue_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const std::int64_t due = queue_.begin()->first.first;
        if (due > clock_.nowUs()) {
            wake_.wait_until(lock, clock_.realTimeAt(due));
            continue;
        }
        auto task = std::move(queue_.extract(queue_.begin()).mapped());
        // Released while the task runs, so that the task can itself call at().
        lock.unlock();
        task();
        lock.lock();
    }
}

} // namespace sim
