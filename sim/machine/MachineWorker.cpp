/*
 * Runs queued tasks one by one on its own thread, once the clock reaches their due times. Callers
 * and the loop share the queue under one mutex, and renew the clock hold as the queue or the
 * running task changes. Stopping ends the loop and lifts the hold.
 */
#include "sim/machine/MachineWorker.h"

#include <algorithm>

namespace sim {

MachineWorker::MachineWorker(Clock& clock, Hold hold)
    : clock_(clock)
    , hold_(hold)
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
    // The tasks left never run, so they must not keep the time.
    clock_.hold(this, std::nullopt);
}

bool MachineWorker::isCurrentThread() const {
    return std::this_thread::get_id() == thread_.get_id();
}

void MachineWorker::at(std::int64_t machineUs, std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        // The sequence number keeps keys distinct: two tasks due at 500 become (500, 0) and (500,
        // 1).
        queue_.emplace(std::pair(machineUs, sequence_++), std::move(task));
        holdClockLocked();
    }
    wake_.notify_one();
}

void MachineWorker::holdClockLocked() {
    if (runningDueUs_ && hold_ == Hold::untilStarted) {
        clock_.hold(this, std::nullopt);
        return;
    }
    std::optional<std::int64_t> earliest = runningDueUs_;
    if (!queue_.empty()) {
        const std::int64_t queued = queue_.begin()->first.first;
        // A running task due at 100 may queue one due at 80; the hold then moves back to 80.
        earliest = earliest ? std::min(*earliest, queued) : queued;
    }
    clock_.hold(this, earliest);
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
            clock_.waitUntil(lock, wake_, due);
            continue;
        }
        auto task = std::move(queue_.extract(queue_.begin()).mapped());
        runningDueUs_ = due;
        holdClockLocked();
        lock.unlock();
        // Runs unlocked, so that the task can call at() itself.
        task();
        lock.lock();
        runningDueUs_.reset();
        holdClockLocked();
    }
}

} // namespace sim
