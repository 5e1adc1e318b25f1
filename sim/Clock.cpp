/*
 * Derives machine time from the steady clock, scaled by a fixed speed, and converts back for
 * waits.
 */
#include "sim/Clock.h"

#include <stdexcept>
#include <thread>

namespace sim {

Clock::Clock(double speed, std::uint32_t tickCountAtStart)
    : start_(std::chrono::steady_clock::now())
    , speed_(speed)
    , tickCountAtStart_(tickCountAtStart) {
    // Negated as a whole so that NaN is refused too.
    if (!(speed > 0.0 && speed <= 1e6))
        throw std::invalid_argument("clock speed must be above 0 and at most 1000000");
}

std::int64_t Clock::nowUs() const {
    const std::chrono::duration<double, std::micro> real =
        std::chrono::steady_clock::now() - start_;
    return static_cast<std::int64_t>(real.count() * speed_);
}

std::uint32_t Clock::tickCount() const {
    // Unsigned addition wraps: a start of 0xFFFFFFF0 reads 0x10 after 32 ms.
    return tickCountAtStart_ + static_cast<std::uint32_t>(nowUs() / 1000);
}

Clock::RealTime Clock::realTimeAt(std::int64_t machineUs) const {
    // At speed 10, 1000000 machine microseconds pass in 100 real milliseconds.
    const std::chrono::duration<double, std::micro> real(static_cast<double>(machineUs) / speed_);
    return start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(real);
}

void Clock::sleepUntil(std::int64_t machineUs) const {
    std::this_thread::sleep_until(realTimeAt(machineUs));
}

} // namespace sim
