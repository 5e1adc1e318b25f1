#pragma once

#include "sim/machine/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace sim {

// The machine's own thread: runs tasks in the order of the machine time they are due at
// (tasks due at the same time in the order they were given). Chip models run here.
//
// The worker holds the machine's clock at its earliest task, so that machine time never passes
// a task the host machine has not let run yet.
class MachineWorker {
public:
    enum class Hold {
        // Until the task has run: what it does (a device's answer) takes no machine time.
        untilDone,
        // Until the task has started, and not while one runs: for tasks that wait on the program,
        // which may itself wait on machine time.
        untilStarted,
    };

    MachineWorker(Clock& clock, Hold hold);
    ~MachineWorker();
    MachineWorker(const MachineWorker&) = delete;
    MachineWorker& operator=(const MachineWorker&) = delete;

    void at(std::int64_t machineUs, std::function<void()> task);
    // Waits for the running task; the tasks still queued, and any given later, never run. From
    // one thread at a time.
    void stop();
    // Whether the calling thread is the worker's.
    bool isCurrentThread() const;

private:
    void run();
    void holdClockLocked();

    Clock& clock_;
    const Hold hold_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    // Keyed by (due time, order of arrival).
    std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> queue_;
    std::uint64_t sequence_ = 0;
    // The due time of the task running, if one runs.
    std::optional<std::int64_t> runningDueUs_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace sim
