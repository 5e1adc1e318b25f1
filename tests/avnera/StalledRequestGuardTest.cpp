#include "avnera/StalledRequestGuard.h"
#include "platform/DeviceFiles.h"
#include "platform/HidClassDriver.h"
#include "platform/KernelObjects.h"
#include "sim/devices/DeviceSetup.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/HidAccess.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// A device that never answers its first feature request, the request made on this thread.
class StalledRequest : public testing::Test {
protected:
    void SetUp() override {
        machine = testsupport::installEchoHeadset(
            [](sim::DeviceSetup& headset) {
                headset.faults = {
                    {.effect = sim::Fault::Effect::Stall, .requests = sim::RequestKind::Feature}};
            },
            clockSpeed);
        file = testsupport::openFirstCollection();
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
    }
    void TearDown() override { CloseHandle(file); }

    // True when the request failed as a cancelled one.
    bool requestCancelled() {
        std::array<BYTE, 9> report{0x02, 0x10, 0x00, 1, 0xA1};
        return !HidD_SetFeature(file, report.data(), report.size()) &&
               GetLastError() == DWORD{ERROR_OPERATION_ABORTED};
    }

    // Slow enough that the guard's watcher is surely waiting before the request is made.
    static constexpr double clockSpeed = 10;
    std::shared_ptr<sim::Machine> machine;
    HANDLE file = INVALID_HANDLE_VALUE;
};

TEST_F(StalledRequest, IsCancelledAtTheLimit) {
    const avnera::StalledRequestGuard guard(50);
    EXPECT_TRUE(requestCancelled());
}

// The thread is held up past the limit before it makes its request, as a busy machine may hold
// it: the request is cancelled all the same, where it would otherwise stall for ever.
TEST_F(StalledRequest, MadeAfterTheLimitIsCancelledToo) {
    const avnera::StalledRequestGuard guard(50);
    Sleep(500);
    EXPECT_TRUE(requestCancelled());
}

} // namespace
