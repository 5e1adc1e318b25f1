/*
 * Checks that timed waits, Sleep and the tick count run on the simulated machine's clock and not
 * on real time. Both tests install the echo headset's machine before any other call, then wait on
 * an event that nobody signals, so that only the clock can end the wait.
 */
#include "platform/KernelObjects.h"
#include "sim/machine/Machine.h"
#include "testsupport/machine/Devices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

TEST(MachineClock, TimeOutsAndSleepFollowIt) {
    const auto machine = testsupport::installEchoHeadset();
    const HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const DWORD ticks = GetTickCount();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(never, 5000), DWORD{WAIT_TIMEOUT});
    Sleep(5000);
    // The wait and the sleep add up to 10000 ms of machine time, yet less than 2 s may pass on the
    // real clock.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_GE(GetTickCount() - ticks, 10000u);
    CloseHandle(never);
}

// The wait's time-out lies past a hold the test keeps: it ends once the hold is lifted, at its
// machine time.
TEST(MachineClock, ATimeOutPastAHoldEndsOnceTheHoldIsLifted) {
    const auto machine = testsupport::installEchoHeadset();
    sim::Clock& clock = machine->clock();
    const int holder = 0;
    clock.hold(&holder, 0);
    const std::int64_t heldAt = clock.nowUs();
    const HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto waited =
        std::async(std::launch::async, [never] { return WaitForSingleObject(never, 5000); });
    // The hold must not be lifted before the other thread is waiting, or the wait would never meet
    // it; hence the loop until the clock counts a waiter.
    while (clock.waiters() == 0)
        std::this_thread::yield();
    clock.hold(&holder, std::nullopt);
    EXPECT_EQ(waited.get(), DWORD{WAIT_TIMEOUT});
    EXPECT_GE(clock.nowUs(), heldAt + 5'000'000);
    CloseHandle(never);
}

} // namespace
