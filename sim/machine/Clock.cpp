#include "sim/machine/Clock.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace sim {

namespace {

// How much later than asked the host's timers may wake a thread (its timer slack and its
// scheduler's wake-up): the last stretch of a wait is spent yielding instead, so that a device's
// latency and a program's Sleep last their machine time, not a timer's margin more.
constexpr std::chrono::microseconds timerOversleep{200};

// The waiter's lock and then the clock's, as one: a waiter looks at the time and goes to sleep
// with both held, so that neither news of its own nor a hold that moves can slip in between.
class BothLocks {
public:
    BothLocks(std::unique_lock<std::mutex>& own, std::mutex& clock)
        : own_(own)
        , clock_(clock) {}

    void lock() {
        own_.lock();
        clock_.lock();
    }
    void unlock() {
        clock_.unlock();
        own_.unlock();
    }

private:
    std::unique_lock<std::mutex>& own_;
    std::mutex& clock_;
};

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

std::optional<std::int64_t> Clock::earliestHoldLocked() const {
    if (holds_.empty())
        return std::nullopt;
    return std::min_element(holds_.begin(), holds_.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->second;
}

std::int64_t Clock::nowUsLocked(RealTime real) const {
    const std::int64_t running = runningUsLocked(real);
    const std::optional<std::int64_t> earliest = earliestHoldLocked();
    return earliest ? std::min(running, *earliest) : running;
}

std::int64_t Clock::nowUs() const {
    std::lock_guard lock(mutex_);
    return nowUsLocked(std::chrono::steady_clock::now());
}

std::uint32_t Clock::tickCount() const {
    return tickCountAtStart_ + static_cast<std::uint32_t>(nowUs() / 1000);
}

void Clock::sleepUntil(std::int64_t machineUs) const {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    while (nowUs() < machineUs)
        waitUntil(lock, woken, machineUs);
}

void Clock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& changed,
                      std::int64_t machineUs) const {
    std::unique_lock clockLock(mutex_);
    const RealTime real = std::chrono::steady_clock::now();
    const std::int64_t now = nowUsLocked(real);
    if (now >= machineUs)
        return;
    if (now == runningUsLocked(real)) {
        // Running, the clock reaches `machineUs` no earlier than this; a hold met on the way
        // shows when the waiter looks again.
        clockLock.unlock();
        const std::chrono::duration<double, std::micro> ahead(static_cast<double>(machineUs - now) /
                                                              speed_);
        const auto target = real + std::chrono::duration_cast<RealTime::duration>(ahead);
        if (target - real > timerOversleep) {
            changed.wait_until(lock, target - timerOversleep);
            return;
        }
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
        return;
    }
    // Standing still: only a hold that moves lets the time go on.
    clockLock.release();
    waiting_.push_back(&changed);
    BothLocks both(lock, mutex_);
    changed.wait(both);
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), &changed));
    mutex_.unlock();
}

std::size_t Clock::waiters() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

void Clock::hold(Holder holder, std::optional<std::int64_t> machineUs) {
    std::lock_guard lock(mutex_);
    const RealTime real = std::chrono::steady_clock::now();
    const std::int64_t now = nowUsLocked(real);
    const std::optional<std::int64_t> earliest = earliestHoldLocked();
    // Time goes on from where it stood.
    stoodStillUs_ += runningUsLocked(real) - now;
    if (machineUs)
        holds_[holder] = std::max(*machineUs, now);
    else
        holds_.erase(holder);
    if (earliestHoldLocked() == earliest)
        return;
    for (std::condition_variable_any* changed : waiting_)
        changed->notify_all();
}

} // namespace sim
