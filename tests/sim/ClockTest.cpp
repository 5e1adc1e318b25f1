#include "sim/machine/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A machine millisecond for each real microsecond.
constexpr double speed = 1000.0;

// Lets real time pass: unheld, the clock would run 100 machine seconds, past any hold here.
void letRealTimePass() {
    std::this_thread::sleep_for(100ms);
}

// Holds the clock where it is now, which a hold in the past means, and returns that time.
std::int64_t holdNow(sim::Clock& clock, const void* holder) {
    clock.hold(holder, 0);
    return clock.nowUs();
}

// Waits until a thread waits for machine time, so that a hold moved now is one it waited at.
void awaitWaiter(const sim::Clock& clock) {
    while (clock.waiters() == 0)
        std::this_thread::yield();
}

TEST(Clock, StandsStillAtAHoldAndGoesOnFromThereWhenItIsLifted) {
    sim::Clock clock{speed};
    letRealTimePass();
    const std::int64_t heldAt = holdNow(clock, &clock);
    EXPECT_GT(heldAt, 0);
    letRealTimePass();
    EXPECT_EQ(clock.nowUs(), heldAt);

    const auto liftedAt = std::chrono::steady_clock::now();
    clock.hold(&clock, std::nullopt);
    const std::int64_t resumed = clock.nowUs();
    const std::chrono::duration<double, std::micro> sinceLift =
        std::chrono::steady_clock::now() - liftedAt;
    EXPECT_GE(resumed, heldAt);
    EXPECT_LE(resumed, heldAt + static_cast<std::int64_t>(sinceLift.count() * speed) + 1);
}

TEST(Clock, TheEarliestOfSeveralHoldsKeepsTheTime) {
    sim::Clock clock{speed};
    const int first = 0;
    const int second = 0;
    const std::int64_t heldAt = holdNow(clock, &first);
    clock.hold(&second, heldAt + 1'000);
    letRealTimePass();
    EXPECT_EQ(clock.nowUs(), heldAt);
    clock.hold(&first, std::nullopt);
    letRealTimePass();
    EXPECT_EQ(clock.nowUs(), heldAt + 1'000);
}

TEST(Clock, ASleepPastAHoldEndsOnceTheHoldIsLifted) {
    sim::Clock clock{speed};
    const std::int64_t heldAt = holdNow(clock, &clock);
    auto sleeper = std::async(std::launch::async, [&] { clock.sleepUntil(heldAt + 1'000); });
    EXPECT_EQ(sleeper.wait_for(100ms), std::future_status::timeout);
    clock.hold(&clock, std::nullopt);
    sleeper.get();
    EXPECT_GE(clock.nowUs(), heldAt + 1'000);
}

// A lost wake-up leaves the sleeper asleep for good, with no poll to rescue it.
TEST(Clock, ASleeperWakesEachTimeTheHoldMovesAndEndsOnlyAtItsTime) {
    sim::Clock clock{speed};
    const int holder = 0;
    const std::int64_t heldAt = holdNow(clock, &holder);
    const std::int64_t target = heldAt + 2'000;
    auto sleeper = std::async(std::launch::async, [&] {
        clock.sleepUntil(target);
        return clock.nowUs();
    });
    awaitWaiter(clock);
    // Short of the target: the time runs there and stands again, and the sleeper sleeps on.
    clock.hold(&holder, heldAt + 1'000);
    while (clock.nowUs() < heldAt + 1'000)
        std::this_thread::yield();
    EXPECT_EQ(sleeper.wait_for(0s), std::future_status::timeout);
    clock.hold(&holder, std::nullopt);
    EXPECT_GE(sleeper.get(), target);
    EXPECT_EQ(clock.waiters(), 0u);
}

} // namespace
