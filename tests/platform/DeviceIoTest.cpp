/*
 * Checks how the simulated HID device answers the Windows file calls: opening and sharing,
 * overlapped and blocking transfers, removal, and faults set up in advance. A test calls open()
 * first, which installs the headset and opens its first collection, and then issues requests that
 * each carry their own buffer and OVERLAPPED. A request's result comes either directly from the
 * call with GetLastError or later through outcome(). The chip sends back what is written, so a
 * write is also the way to give a read something to receive.
 */
#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/HidAccess.h"
#include "testsupport/platform/OverlappedRequest.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Both lengths include the report ID at byte 0.
constexpr DWORD outputLength = 37;
constexpr DWORD inputLength = 33;

// One transfer at a time: the buffer and the OVERLAPPED are used by both methods, so a request may
// be reused only after its previous transfer has finished.
struct Request : OverlappedRequest {
    // Byte 1 is the mark that a test looks for in the echoed report. The count pointer is null
    // because an overlapped transfer's count is fetched with GetOverlappedResult.
    BOOL write(HANDLE file, BYTE first) {
        buffer.fill(0);
        buffer[0] = 0x01;
        buffer[1] = first;
        return WriteFile(file, buffer.data(), outputLength, nullptr, &overlapped);
    }
    BOOL read(HANDLE file) {
        return ReadFile(file, buffer.data(), inputLength, nullptr, &overlapped);
    }
};

class DeviceIo : public testing::Test {
protected:
    // Must be called by the test itself, since the changes to the headset have to be in place
    // before it is installed. TearDown therefore also copes with a file that was never opened.
    void open(const testsupport::DeviceChange& change = {}, bool overlapped = true) {
        machine = testsupport::installEchoHeadset(change);
        file = testsupport::openFirstCollection(GENERIC_READ | GENERIC_WRITE, overlapped);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }

    std::shared_ptr<sim::Machine> machine;
    HANDLE file = INVALID_HANDLE_VALUE;
};

TEST_F(DeviceIo, AnAbsentDeviceIsNotFoundAndSharingIsChecked) {
    open();
    EXPECT_EQ(CreateFileW(L"\\\\?\\hid#vid_0000&pid_0000#1#{x}", 0, 3, nullptr, OPEN_EXISTING, 0,
                          nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
    const std::wstring path = testsupport::hidPaths(*machine).at(0);
    // A share mode of 0 conflicts with the fixture's handle, which is already open for reading and
    // writing.
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
    // Access 0 asks for neither reading nor writing and shares both, so it can be opened next to
    // the existing handle.
    const HANDLE query = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(query, INVALID_HANDLE_VALUE);
    CloseHandle(query);
}

TEST_F(DeviceIo, AnOverlappedWriteCompletesLater) {
    // The delay keeps the write pending long enough for the check without waiting to see
    // ERROR_IO_INCOMPLETE; the later call with TRUE then blocks until it is done.
    open([](sim::DeviceSetup& headset) { headset.latencyUs = 50'000'000; });
    Request write;
    EXPECT_FALSE(write.write(file, 7));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_IO_PENDING});
    EXPECT_FALSE(GetOverlappedResult(file, &write.overlapped, &write.transferred, FALSE));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_IO_INCOMPLETE});
    EXPECT_TRUE(GetOverlappedResult(file, &write.overlapped, &write.transferred, TRUE));
    EXPECT_EQ(write.transferred, outputLength);
}

TEST_F(DeviceIo, AnOverlappedWriteCanCompleteAtOnceAndStillSignalsItsEvent) {
    open([](sim::DeviceSetup& headset) { headset.writesCompleteAtOnce = true; });
    Request write;
    DWORD written = 0;
    write.buffer[0] = 1;
    EXPECT_TRUE(WriteFile(file, write.buffer.data(), outputLength, &written, &write.overlapped));
    EXPECT_EQ(written, outputLength);
    // With a wait of 0, this succeeds only if the event is already signalled, so code that always
    // waits for the event works for immediate completions too.
    EXPECT_EQ(write.outcome(file, 0), DWORD{ERROR_SUCCESS});
    EXPECT_EQ(write.transferred, outputLength);
}

TEST_F(DeviceIo, APendingReadGetsTheReportTheChipSends) {
    open();
    Request read;
    Request write;
    // The read is issued while there is no report, so it stays pending until the write below makes
    // the chip send one. Its byte 1 is then the 0x5A that was written.
    EXPECT_FALSE(read.read(file));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_IO_PENDING});
    write.write(file, 0x5A);
    EXPECT_EQ(write.outcome(file), DWORD{ERROR_SUCCESS});
    EXPECT_EQ(read.outcome(file), DWORD{ERROR_SUCCESS});
    EXPECT_EQ(read.transferred, inputLength);
    EXPECT_EQ(read.buffer[1], 0x5A);
}

TEST_F(DeviceIo, AHandleWithoutOverlappedIoFinishesEachCallBeforeItReturns) {
    open({}, false);
    Request write;
    DWORD written = 0;
    // Without an OVERLAPPED the count comes back through the pointer at once. The write goes first
    // because its echo is the report that the blocking read collects.
    EXPECT_TRUE(WriteFile(file, write.buffer.data(), outputLength, &written, nullptr));
    EXPECT_EQ(written, outputLength);
    std::array<BYTE, inputLength> report{};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, report.data(), inputLength, &read, nullptr));
    EXPECT_EQ(read, inputLength);
}

TEST_F(DeviceIo, RemovingTheDeviceFailsThePendingReadAndLaterRequestsUntilItIsOpenedAgain) {
    open();
    // Taken while the device is present, because the test opens this path again after the removal.
    const std::wstring path = testsupport::hidPaths(*machine).at(0);
    Request read;
    ASSERT_FALSE(read.read(file));
    machine->unplug("headset");
    EXPECT_EQ(read.outcome(file), DWORD{ERROR_DEVICE_NOT_CONNECTED});
    EXPECT_FALSE(read.read(file));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_DEVICE_NOT_CONNECTED});
    EXPECT_EQ(CreateFileW(path.c_str(), 0, 3, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});

    machine->plug("headset");
    // The old handle stays dead even though the device is back; only a handle opened after the
    // return works.
    EXPECT_FALSE(read.read(file));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_DEVICE_NOT_CONNECTED});
    const HANDLE again = testsupport::openFirstCollection();
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    Request write;
    write.write(again, 1);
    EXPECT_EQ(write.outcome(again), DWORD{ERROR_SUCCESS});
    CloseHandle(again);
}

TEST_F(DeviceIo, InjectedFaultsFailRefuseOrStallTheNextRequests) {
    open([](sim::DeviceSetup& headset) {
        using Effect = sim::Fault::Effect;
        // Faults are used up by requests of their own kind in the order listed. The writes meet
        // two failures with 31 (ERROR_GEN_FAILURE), then one stall, and then normal service; the
        // read meets the refusal with 5 (ERROR_ACCESS_DENIED).
        headset.faults = {
            {.effect = Effect::Fail, .requests = sim::RequestKind::Write, .error = 31, .count = 2},
            {.effect = Effect::Refuse, .requests = sim::RequestKind::Read, .error = 5},
            {.effect = Effect::Stall, .requests = sim::RequestKind::Write}};
    });
    Request request;
    for (int i = 0; i < 2; ++i) {
        request.write(file, 1);
        EXPECT_EQ(request.outcome(file), DWORD{ERROR_GEN_FAILURE});
    }
    // A refusal shows in the call itself, unlike a failure, which the test picks up from the
    // request's outcome.
    EXPECT_FALSE(request.read(file));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
    request.write(file, 1);
    // A stalled write never finishes by itself, so the wait runs out. Cancelling completes it with
    // ERROR_OPERATION_ABORTED, after which the request can be used again.
    EXPECT_EQ(request.outcome(file, 1000), DWORD{WAIT_TIMEOUT});
    CancelIoEx(file, &request.overlapped);
    EXPECT_EQ(request.outcome(file), DWORD{ERROR_OPERATION_ABORTED});
    request.write(file, 1);
    EXPECT_EQ(request.outcome(file), DWORD{ERROR_SUCCESS});
}

TEST_F(DeviceIo, UnexpectedReportsAnswerTheNextReadsBeforeTheQueue) {
    open([](sim::DeviceSetup& headset) {
        headset.faults = {{.effect = sim::Fault::Effect::Unexpected,
                           .requests = sim::RequestKind::Read,
                           .count = 2,
                           .reportId = 0x22}};
    });
    Request read;
    DWORD transferred = 0;
    // The first of two unexpected reports arrives at once, although nothing has been written yet.
    EXPECT_TRUE(ReadFile(file, read.buffer.data(), inputLength, &transferred, &read.overlapped));
    EXPECT_EQ(transferred, inputLength);
    EXPECT_EQ(read.buffer[0], 0x22);
    Request write;
    write.write(file, 0x5A);
    ASSERT_EQ(write.outcome(file), DWORD{ERROR_SUCCESS});
    // The echo with 0x5A is already queued, but the second unexpected report goes ahead of it,
    // with byte 1 at 0. The third read then gets the echo, so the queued report was delayed and
    // not lost.
    EXPECT_TRUE(read.read(file));
    EXPECT_EQ(read.buffer[0], 0x22);
    EXPECT_EQ(read.buffer[1], 0x00);
    EXPECT_TRUE(read.read(file));
    EXPECT_EQ(read.buffer[0], 0x01);
    EXPECT_EQ(read.buffer[1], 0x5A);
}

// Both writes allowed by the limit of 2 still complete normally. The third is turned down by the
// call itself, as on a handle whose device was unplugged.
TEST_F(DeviceIo, TheDeviceLeavesAfterItsLastReport) {
    open([](sim::DeviceSetup& headset) { headset.unplugAfterReports = 2; });
    Request request;
    for (int i = 0; i < 2; ++i) {
        request.write(file, 1);
        EXPECT_EQ(request.outcome(file), DWORD{ERROR_SUCCESS});
    }
    EXPECT_FALSE(request.write(file, 1));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_DEVICE_NOT_CONNECTED});
}

} // namespace
