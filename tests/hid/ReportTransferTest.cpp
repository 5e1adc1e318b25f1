/*
 * Tests how input and output reports travel through an opened HID device and the event handler
 * that completes them. A request registers an event with the handler, and its future becomes ready
 * when the transfer ends, is refused or is cancelled. The simulated headset echoes an output
 * report as an input report, so a test completes a pending read by writing. The list of pending
 * events shows which requests the handler still waits on.
 */
#include "hid/WindowsEventHandler.h"
#include "hid/WindowsHidDevice.h"
#include "platform/KernelObjects.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/HidAccess.h"
#include "testsupport/machine/MachineBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace hid;

using testsupport::bytes;
using Result = AbstractHidDevice::AsyncOpResult;
using Effect = sim::Fault::Effect;
using Kind = sim::RequestKind;

// The headset with one fault.
testsupport::DeviceChange withFault(sim::Fault fault) {
    // The lambda holds its own copy of the fault, as it runs after this function has returned. It
    // replaces the whole fault list, so the headset has just this one.
    return [fault](sim::DeviceSetup& headset) { headset.faults = {fault}; };
}

// Both lengths include the report id in the first byte, so an output report carries 36 bytes of
// data and an input report 32.
constexpr int outputLength = 37;
constexpr int inputLength = 33;

// One byte shorter than the report, because `setReport` puts the id in front. `first` therefore
// stands at index 1 of the report sent and of its echo.
AbstractHidDevice::Buffer outputData(std::uint8_t first) {
    std::vector<std::uint8_t> data(outputLength - 1);
    data[0] = first;
    return bytes(std::move(data));
}

AbstractHidDevice::Buffer inputBuffer() {
    return bytes(std::vector<std::uint8_t>(inputLength));
}

// The handler is a single shared instance, so an event left over from one test would also appear
// in the next.
std::vector<HANDLE> pendingEvents() {
    return WindowsEventHandler::instance().pendingEvents();
}

// The completion thread closes an event once the system has finished its transfer. A wait for
// all of the event and one that is never signalled looks at the event without taking a signal.
bool closedSoon(HANDLE event) {
    // Manual reset and never set, so the wait for both cannot succeed. While `event` is open the
    // wait times out; once it is closed the wait fails and the loop ends.
    const HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE both[] = {event, never};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (WaitForMultipleObjects(2, both, TRUE, 0) != WAIT_FAILED &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read before `CloseHandle`, which may change the last error.
    const bool closed = GetLastError() == ERROR_INVALID_HANDLE;
    CloseHandle(never);
    return closed;
}

// One transfer and its expected result. `line` is the exact stderr output, empty when nothing may
// be written.
struct Transfer {
    const char* name;
    testsupport::DeviceChange change;
    bool read;
    bool success;
    int transferred;
    DWORD error;
    const char* line;
};

class Transfers : public testing::TestWithParam<Transfer> {};

TEST_P(Transfers, CompleteWithTheOutcomeOfTheSystem) {
    const Transfer& transfer = GetParam();
    testsupport::installEchoHeadset(transfer.change);
    const auto device = testsupport::openHidDevice();
    testing::internal::CaptureStderr();
    // A read is issued before the write whose echo answers it, so it has to wait in the handler.
    // Without that write, `request.get()` would have nothing to complete it.
    const auto request =
        transfer.read ? device->getReport(inputBuffer()) : device->setReport(1, outputData(7));
    // The chip echoes an output report as an input report.
    if (transfer.read)
        device->setReport(1, outputData(7)).get();
    const Result result = request.get();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), transfer.line);
    EXPECT_EQ(result.success, transfer.success);
    EXPECT_EQ(result.transferred, transfer.transferred);
    EXPECT_EQ(result.error, transfer.error);
    // The result's id field is 0 even for the writes sent with id 1; the id travels in the first
    // byte of the data.
    EXPECT_EQ(result.reportId, 0);
    // The handler must have dropped the event by the time the result can be fetched, since nothing
    // waits in between.
    EXPECT_TRUE(pendingEvents().empty());
}

// A refused request never starts: it reports 0 bytes, the given error 5 (access denied) and a line
// on stderr. A transfer that starts and then fails reports -1 bytes and writes no line.
INSTANTIATE_TEST_SUITE_P(
    , Transfers,
    testing::Values(
        Transfer{"AWriteFinishedLater", [](sim::DeviceSetup& d) { d.latencyUs = 20'000'000; },
                 false, true, outputLength, 0, ""},
        Transfer{"AWriteFinishedAtOnce", [](sim::DeviceSetup& d) { d.writesCompleteAtOnce = true; },
                 false, true, outputLength, 0, ""},
        Transfer{"AFailedWrite", withFault({.effect = Effect::Fail, .requests = Kind::Write}),
                 false, false, -1, ERROR_GEN_FAILURE, ""},
        Transfer{"ARefusedWrite",
                 withFault({.effect = Effect::Refuse, .requests = Kind::Write, .error = 5}), false,
                 false, 0, ERROR_ACCESS_DENIED, "WindowsHidDevice::setReport WriteFile fail 5\n"},
        Transfer{"ARead", {}, true, true, inputLength, 0, ""},
        Transfer{"AFailedRead", withFault({.effect = Effect::Fail, .requests = Kind::Read}), true,
                 false, -1, ERROR_GEN_FAILURE, ""},
        Transfer{"ARefusedRead",
                 withFault({.effect = Effect::Refuse, .requests = Kind::Read, .error = 5}), true,
                 false, 0, ERROR_ACCESS_DENIED, "WindowsHidDevice::getReport ReadFile fail 5\n"}),
    [](const auto& info) { return info.param.name; });

TEST(ReportTransfer, TheResultsCarryTheReportAsSentAndTheBufferReadInto) {
    testsupport::installEchoHeadset();
    const auto device = testsupport::openHidDevice();
    const auto buffer = inputBuffer();
    const auto read = device->getReport(buffer);
    const Result written = device->setReport(9, outputData(0x5A)).get();
    // The write's result holds the full 37-byte report with the id 9 in front, not the 36 bytes
    // passed in.
    ASSERT_EQ(written.data->size(), std::size_t{outputLength});
    EXPECT_EQ((*written.data)[0], 9);
    EXPECT_EQ((*written.data)[1], 0x5A);
    // Compares pointers: the read must fill the caller's own buffer. Waiting here also makes sure
    // the echo has arrived before the contents are checked.
    EXPECT_EQ(read.get().data, buffer);
    EXPECT_EQ((*buffer)[0], 9);
    EXPECT_EQ((*buffer)[1], 0x5A);
}

TEST(ReportTransfer, ARefusedRequestCarriesTheGivenData) {
    testsupport::installEchoHeadset(
        withFault({.effect = Effect::Refuse, .requests = Kind::Write, .error = 5}));
    const auto data = outputData(1);
    testing::internal::CaptureStderr();
    // After a refusal the result points to the caller's own 36-byte buffer, without an id in
    // front.
    EXPECT_EQ(testsupport::openHidDevice()->setReport(1, data).get().data, data);
    // Ends the capture and drops the line about the refused write.
    testing::internal::GetCapturedStderr();
}

TEST(ReportTransfer, AHandleOpenedWithoutOverlappedIoStillCompletesThroughTheHandler) {
    testsupport::installEchoHeadset();
    // The device is built from a bare handle, so it has no descriptor, yet it still finds the
    // usage page.
    WindowsHidDevice device(testsupport::openFirstCollection(GENERIC_READ | GENERIC_WRITE, false));
    EXPECT_TRUE(device.isOpen());
    EXPECT_EQ(device.descriptor(), nullptr);
    EXPECT_EQ(device.usagePage(), 0x0C);
    const Result written = device.setReport(1, outputData(3)).get();
    EXPECT_TRUE(written.success);
    EXPECT_EQ(written.transferred, outputLength);
    // On a handle without overlapped I/O, `ReadFile` returns only when a report is there. The
    // write therefore comes first, and its echo waits for this read.
    const Result read = device.getReport(inputBuffer()).get();
    EXPECT_TRUE(read.success);
    EXPECT_EQ((*read.data)[1], 3);
}

TEST(ReportTransfer, CloseCancelsThePendingReadsAndIgnoresTheirLateEvents) {
    testsupport::installEchoHeadset();
    const auto device = testsupport::openHidDevice();
    const std::vector buffers{inputBuffer(), inputBuffer()};
    const std::vector reads{device->getReport(buffers[0]), device->getReport(buffers[1])};
    // Copied before closing, because `close` empties the handler's list while the events
    // themselves are closed later.
    const std::vector<HANDLE> events = pendingEvents();
    ASSERT_EQ(events.size(), 2u);

    EXPECT_TRUE(device->close());
    EXPECT_TRUE(pendingEvents().empty());
    for (HANDLE event : events)
        EXPECT_TRUE(closedSoon(event));
    // The aborted transfers have signalled their events by now; the results are unchanged.
    for (std::size_t i = 0; i < reads.size(); ++i) {
        // `close` answers the reads itself with -2 bytes and error 0. If the late abort had
        // replaced that answer, the error would be `ERROR_OPERATION_ABORTED`, as after `cancelIo`.
        const Result result = reads[i].get();
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.transferred, -2);
        EXPECT_EQ(result.error, 0u);
        EXPECT_EQ(result.data, buffers[i]);
    }
}

TEST(ReportTransfer, CancelIoAbortsTheReadsOfTheCallingThread) {
    testsupport::installEchoHeadset();
    const auto device = testsupport::openHidDevice();
    const auto read = device->getReport(inputBuffer());
    // `CancelIo` reaches only requests issued by the calling thread, so the read must be started
    // on this one.
    device->cancelIo();
    const Result result = read.get();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.transferred, -2);
    EXPECT_EQ(result.error, DWORD{ERROR_OPERATION_ABORTED});

    device->close();
    testing::internal::CaptureStderr();
    // The handle is gone after `close`, so the call fails with 6, the code for an invalid handle.
    device->cancelIo();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CancelIo failed, 6\n");
}

TEST(ReportTransfer, RequestsOfTwoDevicesCompleteInAnyOrder) {
    testsupport::MachineBuilder machine;
    for (const auto& [name, productId] : {std::pair{"a", 1}, std::pair{"b", 2}}) {
        testsupport::DeviceEntry& device =
            machine.add(testsupport::plainDevice(name, 0, std::uint16_t(productId)));
        sim::HidCapabilities& capabilities =
            device.setup.description.interfaces[0].collections[0].capabilities;
        // The same lengths as `inputLength` and `outputLength`, so the buffer helpers fit these
        // devices too. They must be set before the machine is installed.
        capabilities.inputReportLength = 33;
        capabilities.outputReportLength = 37;
    }
    machine.install();
    const auto a = testsupport::openHidDevice(0);
    const auto b = testsupport::openHidDevice(1);
    // The interleaved order matters: events 0 to 3 belong to a1, b1, a2 and b2, and the checks
    // below rely on the handler keeping that order.
    const auto a1 = a->getReport(inputBuffer());
    const auto b1 = b->getReport(inputBuffer());
    const auto a2 = a->getReport(inputBuffer());
    const auto b2 = b->getReport(inputBuffer());
    const std::vector<HANDLE> events = pendingEvents();
    ASSERT_EQ(events.size(), 4u);

    // The echo on b completes its oldest read, b1, so only event 1 leaves the list although a1 was
    // registered earlier.
    b->setReport(1, outputData(1)).get();
    EXPECT_TRUE(b1.get().success);
    EXPECT_EQ(pendingEvents(), (std::vector{events[0], events[2], events[3]}));
    // Two echoes on a complete a1 and a2, which removes events 0 and 2 and leaves only b2 waiting.
    a->setReport(1, outputData(1)).get();
    a->setReport(1, outputData(2)).get();
    EXPECT_TRUE(a1.get().success);
    EXPECT_TRUE(a2.get().success);
    EXPECT_EQ(pendingEvents(), (std::vector{events[3]}));
    b->close();
    EXPECT_EQ(b2.get().transferred, -2);
    EXPECT_TRUE(pendingEvents().empty());
}

TEST(ReportTransfer, MoreThanSixtyTwoPendingRequestsAreAllWaitedOn) {
    testsupport::installEchoHeadset();
    const auto device = testsupport::openHidDevice();
    // One `WaitForMultipleObjects` call takes at most 64 handles, so 150 events need at least
    // three waits.
    constexpr int count = 150;
    std::vector<AbstractHidDevice::OpFuture> reads;
    for (int i = 0; i < count; ++i)
        reads.push_back(device->getReport(inputBuffer()));
    EXPECT_EQ(pendingEvents().size(), std::size_t{count});
    for (const auto& read : reads)
        EXPECT_FALSE(read.is_ready());

    // Each write is registered after all the reads; its echo completes the oldest read.
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(device->setReport(1, outputData(static_cast<std::uint8_t>(i))).get().success);
    // Read i must hold the byte of write i, which shows that the reads complete in the order they
    // were issued. The count must stay within 256, or the byte would wrap and no longer equal i.
    for (int i = 0; i < count; ++i) {
        const Result result = reads[i].get();
        ASSERT_TRUE(result.success);
        EXPECT_EQ((*result.data)[1], i);
    }
    EXPECT_TRUE(pendingEvents().empty());
}

} // namespace
