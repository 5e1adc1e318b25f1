#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace sim {

// The machine's time. It runs `speed` times faster than real time, so that long waits of the
// program cost little in tests; the speed is fixed when the machine is built.
//
// Machine time stands still at a hold while the work due then is not done: a machine thread
// that the host machine starves must look to the program like a prompt device, never like one
// that answers late. The machine's workers hold it at their earliest task. A waiter for a time
// past a hold sleeps until the hold moves, and is woken then: a wait never outlasts its machine
// time by more than the holds themselves.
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
    void sleepUntil(std::int64_t machineUs) const;
    // Waits on `changed`, with `lock` held on entry and on return, until machine time reaches
    // `machineUs` or `changed` is notified (spurious wake-ups too): the caller looks again at
    // its own state and at the time. Whoever changes that state notifies `changed` with the lock
    // held, so that no news gets lost.
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& changed,
                   std::int64_t machineUs) const;
    // Threads waiting for the clock to go on from a hold: for tests that may let it go on only
    // once a wait has begun.
    std::size_t waiters() const;

    // Keeps machine time from passing `machineUs` (never earlier than now) for `holder`; none
    // lifts the holder's hold.
    void hold(Holder holder, std::optional<std::int64_t> machineUs);

private:
    std::int64_t runningUsLocked(RealTime real) const;
    std::optional<std::int64_t> earliestHoldLocked() const;
    std::int64_t nowUsLocked(RealTime real) const;

    const RealTime start_;
    const double speed_;
    const std::uint32_t tickCountAtStart_;
    mutable std::mutex mutex_;
    // Machine time the clock stood still for, left out from then on.
    std::int64_t stoodStillUs_ = 0;
    std::map<Holder, std::int64_t> holds_;
    // The waiters at a hold, notified whenever the earliest hold moves; the same one may wait
    // more than once.
    mutable std::vector<std::condition_variable_any*> waiting_;
};

} // namespace sim
