#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace sim {

// The machine's time. It runs `speed` times faster than real time, so that long waits of the
// program cost little in tests; the speed is fixed when the machine is built.
//
// Machine time stands still at a hold while the work due then is not done: a machine thread
// that the host machine starves must look to the program like a prompt device, never like one
// that answers late. The machine's workers hold it at their earliest task.
class Clock {
public:
    using RealTime = std::chrono::steady_clock::time_point;
    using Holder = const void*;

    explicit Clock(double speed = 1.0, std::uint32_t tickCountAtStart = 0);
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    double speed() const { return speed_; }
    // Microseconds of machine time since the machine started.
    std::int64_t nowUs() const;
    // Milliseconds since boot, wrapping like the system's tick count.
    std::uint32_t tickCount() const;
    // The real time at which the machine is expected to reach `machineUs`. While the clock stands
    // still at a hold, a moment shortly ahead, so that waiters look again.
    RealTime realTimeAt(std::int64_t machineUs) const;
    void sleepUntil(std::int64_t machineUs) const;

    // Keeps machine time from passing `machineUs` (never earlier than now) for `holder`; none
    // lifts the holder's hold.
    void hold(Holder holder, std::optional<std::int64_t> machineUs);

private:
    std::int64_t runningUsLocked(RealTime real) const;
    std::int64_t nowUsLocked(RealTime real) const;

    const RealTime start_;
    const double speed_;
    const std::uint32_t tickCountAtStart_;
    mutable std::mutex mutex_;
    // Machine time the clock stood still for, left out from then on.
    std::int64_t stoodStillUs_ = 0;
    std::map<Holder, std::int64_t> holds_;
};

} // namespace sim
