#pragma once

#include <chrono>
#include <cstdint>

namespace sim {

// The machine's time. It runs `speed` times faster than real time, so that long waits of the
// program cost little in tests; the speed is fixed when the machine is built.
class Clock {
public:
    using RealTime = std::chrono::steady_clock::time_point;

    explicit Clock(double speed = 1.0, std::uint32_t tickCountAtStart = 0);

    double speed() const { return speed_; }
    // Microseconds of machine time since the machine started.
    std::int64_t nowUs() const;
    // Milliseconds since boot, wrapping like the system's tick count.
    std::uint32_t tickCount() const;
    // The real time at which the machine reaches `machineUs`.
    RealTime realTimeAt(std::int64_t machineUs) const;
    void sleepUntil(std::int64_t machineUs) const;

private:
    RealTime start_;
    double speed_;
    std::uint32_t tickCountAtStart_;
};

} // namespace sim
