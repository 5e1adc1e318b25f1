#include "sim/machine/Clock.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace sim {

namespace {

// How often a waiter looks at a clock that stands still; the hold usually ends within
// microseconds, and only a starved machine thread keeps it longer.
constexpr std::chrono::milliseconds stillClockPoll{1};

} // namespace

Clock::Clock(double speed, std::uint32_t tickCountAtStart)
    : start_(std::chrono::steady_clock::now())
    , speed_(speed)
    , tickCountAtStart_(tickCountAtStart) {
    if (!(speed > 0.0 && speed <= 1e6))
        throw std::invalid_argument("clock speed must be above 0 and at most 1000000");
}

std::int64_t Clock::runningUsLocked(RealTime real) const {
    const std::chrono::duration<double, std::micro> elapsed = real - start_;
    return static_cast<std::int64_t>(elapsed.count() * speed_) - stoodStillUs_;
}

std::int64_t Clock::nowUsLocked(RealTime real) const {
    const std::int64_t running = runningUsLocked(real);
    if (holds_.empty())
        return running;
    const auto earliest =
        std::min_element(holds_.begin(), holds_.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    return std::min(running, earliest->second);
}

std::int64_t Clock::nowUs() const {
    std::lock_guard lock(mutex_);
    return nowUsLocked(std::chrono::steady_clock::now());
}

std::uint32_t Clock::tickCount() const {
    return tickCountAtStart_ + static_cast<std::uint32_t>(nowUs() / 1000);
}

Clock::RealTime Clock::realTimeAt(std::int64_t machineUs) const {
    std::lock_guard lock(mutex_);
    const RealTime real = std::chrono::steady_clock::now();
    const std::int64_t now = nowUsLocked(real);
    if (machineUs <= now)
        return real;
    if (now < runningUsLocked(real))
        return real + stillClockPoll;
    const std::chrono::duration<double, std::micro> ahead(static_cast<double>(machineUs - now) /
                                                          speed_);
    return real + std::chrono::duration_cast<std::chrono::steady_clock::duration>(ahead);
}

void Clock::sleepUntil(std::int64_t machineUs) const {
    while (nowUs() < machineUs)
        std::this_thread::sleep_until(realTimeAt(machineUs));
}

void Clock::hold(Holder holder, std::optional<std::int64_t> machineUs) {
    std::lock_guard lock(mutex_);
    const RealTime real = std::chrono::steady_clock::now();
    const std::int64_t now = nowUsLocked(real);
    // Time goes on from where it stood.
    stoodStillUs_ += runningUsLocked(real) - now;
    if (machineUs)
        holds_[holder] = std::max(*machineUs, now);
    else
        holds_.erase(holder);
}

} // namespace sim
