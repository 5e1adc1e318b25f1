#include "sim/machine/MachineWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Hold = sim::MachineWorker::Hold;

// A machine millisecond for each real microsecond: without the hold, the 100 ms of real time a
// blocked task takes would be 100 machine seconds.
constexpr double clockSpeed = 1000.0;

struct Gate {
    std::promise<void> opened;
    std::shared_future<void> open = opened.get_future().share();
};

TEST(MachineWorker, ATaskRunningLateStillSeesTheTimeItWasDueAt) {
    sim::Clock clock{clockSpeed};
    sim::MachineWorker worker{clock, Hold::untilDone};
    Gate gate;
    std::promise<void> blocking;
    worker.at(clock.nowUs(), [&blocking, open = gate.open] {
        blocking.set_value();
        open.wait();
    });
    blocking.get_future().wait();
    // Stands still while the first task runs.
    const std::int64_t heldAt = clock.nowUs();
    std::promise<std::int64_t> seen;
    worker.at(heldAt + 1'000, [&] { seen.set_value(clock.nowUs()); });

    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(clock.nowUs(), heldAt);
    gate.opened.set_value();
    EXPECT_EQ(seen.get_future().get(), heldAt + 1'000);
}

TEST(MachineWorker, TimeGoesOnWhileATaskThatWaitsOnTheProgramRuns) {
    sim::Clock clock{clockSpeed};
    sim::MachineWorker worker{clock, Hold::untilStarted};
    const std::int64_t start = clock.nowUs();
    std::promise<void> done;
    // Queued behind the waiting task, so that its hold must not count while that one runs.
    worker.at(start, [&] { clock.sleepUntil(start + 10'000); });
    worker.at(start, [&] { done.set_value(); });
    EXPECT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
}

TEST(MachineWorker, TasksLeftByAStopDoNotHoldTheTime) {
    sim::Clock clock{clockSpeed};
    sim::MachineWorker worker{clock, Hold::untilDone};
    Gate gate;
    const std::int64_t start = clock.nowUs();
    worker.at(start, [open = gate.open] { open.wait(); });
    worker.at(start + 1'000, [] {});
    auto stopped = std::async(std::launch::async, [&] { worker.stop(); });
    gate.opened.set_value();
    stopped.get();
    auto slept = std::async(std::launch::async, [&] { clock.sleepUntil(start + 10'000); });
    EXPECT_EQ(slept.wait_for(10s), std::future_status::ready);
}

// The worker sleeps on the clock for its task; only the hold moving may wake it.
TEST(MachineWorker, ATaskPastAnotherHoldRunsOnceThatHoldIsLifted) {
    sim::Clock clock{clockSpeed};
    sim::MachineWorker worker{clock, Hold::untilDone};
    const int holder = 0;
    clock.hold(&holder, 0);
    const std::int64_t heldAt = clock.nowUs();
    std::promise<std::int64_t> seen;
    worker.at(heldAt + 1'000, [&] { seen.set_value(clock.nowUs()); });
    while (clock.waiters() == 0)
        std::this_thread::yield();
    clock.hold(&holder, std::nullopt);
    EXPECT_EQ(seen.get_future().get(), heldAt + 1'000);
}

} // namespace
