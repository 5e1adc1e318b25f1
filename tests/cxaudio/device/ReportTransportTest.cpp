/*
 * Checks how reports travel to and from the device when things go wrong: unexpected reports,
 * silence, failing or stalled writes, and a lock that another thread holds or has abandoned. The
 * simulated chip echoes what is written, so a test queues its own input reports by sending output
 * reports. Faults are put into the device setup while it is being opened, and have to be chosen
 * before the first write. Besides the returned status, the tests count lines of the error log,
 * which is how they tell a retry from a final failure.
 */
#include "cxaudio/core/StatusCode.h"
#include "platform/KernelObjects.h"
#include "testsupport/conexant/ConnectedChip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <thread>

using namespace cxaudio;
using conexant_machine::HidDevice;

namespace {

// A CX2070x-like device whose chip sends every output report back as an input report, behind
// a device object that sends nothing of its own.
class ReportTransport : public ConnectedChip {
protected:
    // The tests that wait for a time limit to pass keep the default speed of 1000. Those whose
    // failures must arrive before the limit pass 1.
    void connect(const testsupport::DeviceChange& change = {}, double clockSpeed = 1000) {
        open(HidDevice{}, change, clockSpeed);
    }

    // Writes that complete after their call returns, and `fault`.
    static testsupport::DeviceChange writeFault(sim::Fault fault) {
        // The fault is captured by value because the returned function runs after this call has
        // ended.
        return [fault](sim::DeviceSetup& setup) {
            setup.writesCompleteAtOnce = false;
            setup.faults = {fault};
        };
    }

    // The report ID comes first and 0x11 is a mark to be found again in the echo; the other 35
    // bytes are zero.
    std::int32_t send(BYTE reportId) {
        std::array<BYTE, 37> report{reportId, 0x11};
        DWORD written = 0;
        return device->WriteOutputReport(report.data(), report.size(), &written);
    }
};

TEST_F(ReportTransport, UnexpectedReportsBeforeTheAskedOneAreSkippedAndLogged) {
    connect();
    // The echoes wait in the order sent, so the read for report 5 has to pass over 7, 8 and 6,
    // which gives three log lines.
    for (BYTE id : {7, 8, 6, 5})
        ASSERT_EQ(send(id), StatusOk);
    std::array<BYTE, 33> report{};
    DWORD read = 0;
    EXPECT_EQ(device->ReadMainInputReport(5, report.data(), report.size(), &read), StatusOk);
    EXPECT_EQ(read, 33u);
    EXPECT_EQ(report[0], 5);
    EXPECT_EQ(report[1], 0x11);
    EXPECT_EQ(errorLines("ReadInputReport: Got unexpected report"), 3u);
    EXPECT_EQ(errorLines("): ReadInputReport: Got unexpected report: 0x8 (8)\r\n"), 1u);
}

TEST_F(ReportTransport, ReadWithoutReportEndsAfterItsTimeLimit) {
    connect();
    std::array<BYTE, 33> report{};
    // Starts at 99 so that the zero expected below must have been stored by the failed read.
    // Nothing was sent, so there is no echo to receive.
    DWORD read = 99;
    EXPECT_EQ(device->ReadMainInputReport(5, report.data(), report.size(), &read),
              StatusDeviceReadError);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(device->ReadInputReport(1, 5, report.data(), report.size(), &read),
              StatusDeviceReadError);
}

TEST_F(ReportTransport, InputReportOverTheControlPipe) {
    connect();
    CxHidInterface main;
    ASSERT_EQ(device->GetDeviceInfo(&main), StatusOk);
    std::array<BYTE, 33> report{};
    EXPECT_EQ(device->GetInputReport(main.deviceHandle, report.data(), report.size()), StatusOk);
    // The driver refuses a buffer shorter than the report.
    EXPECT_EQ(device->GetInputReport(main.deviceHandle, report.data(), 8), StatusDeviceReadError);
    EXPECT_EQ(errorLines("IO:ERROR(000006F8): HidD_GetInputReport"), 1u);
    EXPECT_EQ(device->GetInputReport(main.deviceHandle, nullptr, 33), StatusInvalidOperation);
}

struct FailureCase {
    const char* name;
    // How many writes in a row fail before the device accepts one. With 4, the fifth and last try
    // succeeds; with 5, no try is left.
    std::uint32_t failures;
    std::int32_t status;
};

// The device's general failure is tried again up to five tries; other errors end at once.
const FailureCase failureCases[] = {
    {"FourGeneralFailuresThenSuccess", 4, StatusOk},
    {"FiveGeneralFailures", 5, StatusDeviceWriteError},
};

class WriteFailures : public ReportTransport, public testing::WithParamInterface<FailureCase> {};

TEST_P(WriteFailures, AreTriedAgainOnlyForTheDevicesGeneralFailure) {
    const FailureCase& failure = GetParam();
    // The failures come as completions, within the write's time limit of real time.
    connect(writeFault({.effect = sim::Fault::Effect::Fail,
                        .requests = sim::RequestKind::Write,
                        .error = 31,
                        .count = failure.failures}),
            1);
    EXPECT_EQ(send(4), failure.status);
    // Failures that a later try makes good leave no line in the log. Only giving up is logged, and
    // once rather than per try.
    EXPECT_EQ(errorLines("GetOverlappedResult::WriteFile"), failure.status == StatusOk ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteFailures, testing::ValuesIn(failureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportTransport, OtherWriteErrorIsNotTriedAgain) {
    // Error 1167 is not the general failure 31, so a single failing request is enough to end the
    // write.
    connect(writeFault({.effect = sim::Fault::Effect::Fail,
                        .requests = sim::RequestKind::Write,
                        .error = 1167}),
            1);
    EXPECT_EQ(send(4), StatusDeviceWriteError);
    // The next write goes through: the failure took one request only.
    EXPECT_EQ(send(4), StatusOk);
}

// Every write stalls; each is cancelled after its time limit and issued again, 50 times.
TEST_F(ReportTransport, WriteThatNeverCompletesIsIssuedAgainFiftyTimes) {
    // The first request and its 50 repeats make 51, so a fault count of 1000 cannot run out before
    // the write gives up.
    connect(writeFault(
        {.effect = sim::Fault::Effect::Stall, .requests = sim::RequestKind::Write, .count = 1000}));
    EXPECT_EQ(send(4), StatusDeviceWriteError);
    EXPECT_EQ(errorLines("WriteFile: no completion, issued again"), 50u);
    // The line ends with the number of the repeat, in hexadecimal and decimal, so this one is the
    // fiftieth and last.
    EXPECT_EQ(errorLines("IO:ERROR(000003E3): WriteFile: no completion, issued again: 0x32 (50)"),
              1u);
    // The line end in the pattern keeps the 50 repeat lines out of the count: they go on after "no
    // completion", while the final failure stops there.
    EXPECT_EQ(errorLines("WriteFile: no completion\r\n"), 1u);
}

TEST_F(ReportTransport, LockHeldElsewhereTimesOut) {
    connect();
    CxHidInterface main;
    ASSERT_EQ(device->GetDeviceInfo(&main), StatusOk);
    // Takes the lock that the device's own calls wait for, through the handle that GetDeviceInfo
    // hands out.
    ASSERT_EQ(WaitForSingleObject(main.mutex, 0), WAIT_OBJECT_0);
    BYTE data[4] = {};
    std::int32_t status = -1;
    // The access must come from another thread, because a mutex lets its owner in again and the
    // call would succeed here. The join below comes before status is read, so the two threads
    // never touch it at once.
    std::thread other([&] { status = device->MemoryAccess(1, 1, 0, 0, 4, data, 4, nullptr); });
    other.join();
    EXPECT_EQ(status, StatusSystemError);
    EXPECT_EQ(errorLines("WaitForSingleObject(MUTEX, WAIT_TIMEOUT)"), 1u);
    // A mutex can be released only by the thread that owns it, which is why the test thread both
    // takes and frees it.
    ASSERT_TRUE(ReleaseMutex(main.mutex));
    EXPECT_EQ(device->MemoryAccess(1, 1, 0, 0, 4, data, 4, nullptr), StatusOk);
}

TEST_F(ReportTransport, AbandonedLockFailsOnceAndIsFreeAgain) {
    connect();
    CxHidInterface main;
    ASSERT_EQ(device->GetDeviceInfo(&main), StatusOk);
    // The thread ends while it owns the mutex, which abandons it. The next wait then gets the
    // mutex, but is told that the former owner never released it.
    std::thread([&] { WaitForSingleObject(main.mutex, 0); }).join();
    BYTE data[4] = {};
    EXPECT_EQ(device->MemoryAccess(1, 1, 0, 0, 4, data, 4, nullptr), StatusSystemError);
    EXPECT_EQ(errorLines("WaitForSingleObject(MUTEX)\r\n"), 1u);
    std::int32_t status = -1;
    // Runs on a new thread to prove that the failed call gave the mutex back. On this thread the
    // access would succeed even if the mutex were still held, since its owner may enter again.
    std::thread([&] { status = device->MemoryAccess(1, 1, 0, 0, 4, data, 4, nullptr); }).join();
    EXPECT_EQ(status, StatusOk);
}

} // namespace
