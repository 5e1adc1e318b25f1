#include "platform/KernelObjects.h"
#include "testsupport/machine/Devices.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(MachineClock, TimeOutsAndSleepFollowIt) {
    const auto machine = testsupport::installEchoHeadset();
    const HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const DWORD ticks = GetTickCount();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(never, 5000), DWORD{WAIT_TIMEOUT});
    Sleep(5000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_GE(GetTickCount() - ticks, 10000u);
    CloseHandle(never);
}

} // namespace
