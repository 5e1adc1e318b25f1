/*
 * Tests the link between a device detector and the HID device opened through it, above all the
 * handover when a removal query takes the device's handle. The link subscribes to the detector,
 * passes its callbacks on to a listener and swaps the handle inside the open device. Some tests
 * let the simulated machine ask for the removal; others call OnDeviceHandleChange themselves,
 * first with an invalid new handle and then with a successor, to fix the moment of each step.
 * Clock speed matters: at 1000 the machine's waits pass almost at once, at 1 they take real time
 * and can be measured.
 */
#include "detect/DetectorDeviceLink.h"
#include "detect/DeviceDetector.h"
#include "detect/DeviceDetectorListener.h"
#include "platform/DeviceFiles.h"
#include "platform/HidClassDriver.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/HidAccess.h"
#include "testsupport/machine/MachineBuilder.h"
#include "testsupport/qt/EventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace detect;
using namespace hid;

using testsupport::handleAnswers;

// Writes three bytes into the echo-register chip's memory.
AbstractHidDevice::AsyncOpResult memoryWrite(AbstractHidDevice& device) {
    const auto buffer = device.createReportBuffer(Feature);
    // A device that can no longer be used may give no buffer or a shorter one. Copying the seven
    // bytes regardless would run past its end, so the default result is returned instead.
    if (!buffer || buffer->size() < 7)
        return {};
    std::copy_n(std::begin({2, 0x10, 0x00, 3, 0xA1, 0xB2, 0xC3}), 7, buffer->begin());
    return device.setFeature(2, buffer).get();
}

bool writeMemory(AbstractHidDevice& device) {
    return memoryWrite(device).success;
}

// Hears the callbacks the link passes on: waits for the arrival, counts the handle changes.
class LinkListener : public DeviceDetectorListener {
public:
    void OnDeviceArrival(DeviceInstance* instance) override {
        {
            std::lock_guard lock(mutex);
            arrived = instance;
        }
        changed.notify_all();
    }
    void OnDeviceHandleChange(DeviceInstance*, void*, void*) override { ++handleChanges; }

    // Returns null when no arrival comes within 10 s. The predicate also covers an arrival that
    // came before the wait began.
    DeviceInstance* waitForArrival() {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [this] { return arrived != nullptr; });
        return arrived;
    }

    std::shared_ptr<DetectorDeviceLink> link;
    // Atomic because callbacks raise it while the test's own thread reads it.
    std::atomic<int> handleChanges{0};

private:
    std::mutex mutex;
    std::condition_variable changed;
    DeviceInstance* arrived = nullptr;
};

// Each request takes 100 ms; a safe removal is asked for after the first, and refused.
void vetoingQueryAfterOneReport(sim::DeviceSetup& device) {
    device.latencyUs = 100'000;
    device.removalRequestAfterReports = 1;
    device.vetoesRemoval = true;
}

class Link : public testing::Test {
protected:
    void start(double clockSpeed = 1000, const testsupport::DeviceChange& change = {}) {
        testsupport::MachineBuilder machine(clockSpeed);
        testsupport::DeviceEntry& boot = machine.add(bootloader());
        if (change)
            change(boot.setup);
        startWith(machine);
    }
    // The detected bootloader: the device the detector watches for.
    static testsupport::DeviceEntry bootloader() {
        return testsupport::serialDevice("boot", 0x170D, 0x0100);
    }
    // Installs the machine before the detector is created, then subscribes through the link and
    // waits for the bootloader. Tests can use `instance` as soon as this returns without a
    // failure.
    void startWith(const testsupport::MachineBuilder& builder) {
        machine = builder.install();
        // The detector must be given back through Destroy, so the shared pointer gets it as its
        // deleter.
        detector.reset(DeviceDetector::Create(), DeviceDetector::Destroy);
        listener.link = std::make_shared<DetectorDeviceLink>(detector);
        ASSERT_TRUE(listener.link->subscribe(&listener, &watch, 1));
        instance = listener.waitForArrival();
        ASSERT_NE(instance, nullptr);
    }
    // The listener is declared after the detector and is therefore destroyed first. Unsubscribing
    // here comes before either, so that the detector does not keep a listener that is gone.
    void TearDown() override {
        if (detector)
            detector->Unsubscribe();
    }

    // Another program's handle, which makes the device's removal fail.
    HANDLE openOtherHolder() const {
        return CreateFileW(instance->devicePath.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    }

    std::shared_ptr<sim::Machine> machine;
    std::shared_ptr<DeviceDetector> detector;
    LinkListener listener;
    DeviceIdInfo watch{InterfaceClassHid, 0x170D, 0x0100};
    DeviceInstance* instance = nullptr;
};

// Two removals in a row show that a successor is watched just as the first handle was. The other
// holder stays open throughout, so each request is refused and the detector has to hand over a new
// handle.
TEST_F(Link, TheDeviceFollowsTheDetectorThroughVetoedRemovalsAndStopsItsWatchWhenReleased) {
    start();
    auto device = listener.link->open(instance);
    ASSERT_TRUE(device);
    EXPECT_FALSE(listener.link->open(instance)) << "one device at a time";
    const HANDLE other = openOtherHolder();
    ASSERT_NE(other, INVALID_HANDLE_VALUE);

    HANDLE previous = device->nativeHandle();
    for (int removal = 0; removal < 2; ++removal) {
        EXPECT_FALSE(machine->requestRemoval("boot"));
        // The successor is waited for, not expected to be in place as soon as the request returns.
        EXPECT_TRUE(waitUntil([&] { return device->nativeHandle() != INVALID_HANDLE_VALUE; }))
            << "the successor reaches the device";
        const HANDLE current = device->nativeHandle();
        EXPECT_NE(current, INVALID_HANDLE_VALUE);
        EXPECT_NE(current, previous);
        EXPECT_FALSE(handleAnswers(previous)) << "closed by the detector";
        EXPECT_TRUE(writeMemory(*device));
        previous = current;
    }
    // Each refused removal brings two changes, one that takes the handle and one that brings its
    // successor: 2 removals x 2 = 4.
    EXPECT_EQ(listener.handleChanges, 4);

    device.reset();
    EXPECT_FALSE(handleAnswers(previous)) << "closed with the device";
    // The removal is still refused because of the other holder, but the count stays at 4:
    // releasing the device ended its watch as well as its handle.
    EXPECT_FALSE(machine->requestRemoval("boot"));
    EXPECT_EQ(listener.handleChanges, 4) << "no longer watched";
    EXPECT_TRUE(CloseHandle(other));
    EXPECT_TRUE(listener.link->open(instance)) << "the link opens again";
}

TEST_F(Link, ARequestInFlightKeepsItsHandleUntilItIsAnswered) {
    // Each request takes 100 ms; the query comes right after the first one, during the second.
    start(1, vetoingQueryAfterOneReport);
    const auto device = listener.link->open(instance);
    ASSERT_TRUE(device);
    const HANDLE first = device->nativeHandle();
    EXPECT_TRUE(writeMemory(*device));
    EXPECT_TRUE(writeMemory(*device)) << "its handle was not closed under it";
    // The second write can return before the successor has been announced, so both changes are
    // awaited for some seconds before they are checked.
    for (int poll = 0; poll < 5000 && listener.handleChanges < 2; ++poll)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(listener.handleChanges, 2);
    EXPECT_NE(device->nativeHandle(), first);
    EXPECT_TRUE(writeMemory(*device));
}

TEST_F(Link, AQueryDuringARequestThatUnplugsTheDeviceEndsWithoutAHang) {
    // The query comes during the second request, whose handling takes the device off the bus.
    start(1, [](sim::DeviceSetup& boot) {
        boot.latencyUs = 100'000;
        boot.removalRequestAfterReports = 1;
        boot.unplugAfterReports = 2;
    });
    const auto device = listener.link->open(instance);
    ASSERT_TRUE(device);
    // The first write sets off the query, the second unplugs the device, and the third finds it
    // gone, so only the last result is checked. The future is declared after the device and its
    // destructor waits for the thread, which keeps the device alive as long as the thread uses it.
    auto written = std::async(std::launch::async, [&device] {
        writeMemory(*device);
        writeMemory(*device);
        return writeMemory(*device);
    });
    ASSERT_EQ(written.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(written.get()) << "the device has gone";
}

TEST_F(Link, AnotherDeviceLeavingDuringAQueryDoesNotHoldUpTheRequestTheQueryWaitsFor) {
    // The query comes after the first request, during the second (due at 200 ms); at 150 ms
    // another device's request takes that device off the bus, news the detector's window hears.
    testsupport::MachineBuilder builder(1);
    vetoingQueryAfterOneReport(builder.add(bootloader()).setup);
    builder.add(testsupport::serialDevice("other", 0x3F2A, 0x0A4F)).setup.unplugAfterReports = 1;
    startWith(builder);
    const auto device = listener.link->open(instance);
    ASSERT_TRUE(device);
    const HANDLE other = CreateFileW(
        testsupport::hidPath(*machine, 0x3F2A, 0x0A4F).c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    auto unplugged = std::async(std::launch::async, [other] {
        // Half way through the second request, which runs from about 100 ms to 200 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::vector<std::uint8_t> report(65, 0);
        report[0] = 2;
        HidD_SetFeature(other, report.data(), ULONG(report.size()));
        CloseHandle(other);
    });
    auto written = std::async(std::launch::async, [&device] {
        // The writes stop at the first failure, so a true result means that all three succeeded:
        // before the query, during it and after the handover.
        return writeMemory(*device) && writeMemory(*device) && writeMemory(*device);
    });
    ASSERT_EQ(written.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(written.get());
    unplugged.get();
}

// Nobody vetoes this removal, so no successor will come. A write must then fail well before the 5
// s that a request would wait during an open handover; the limit of 2 s tells the two apart.
TEST_F(Link, AGrantedRemovalEndsTheHandoverAtOnce) {
    // On the real clock a request waiting for a successor would take 5 s.
    start(1);
    const auto device = listener.link->open(instance);
    ASSERT_TRUE(device);
    EXPECT_TRUE(machine->requestRemoval("boot"));
    EXPECT_EQ(device->nativeHandle(), INVALID_HANDLE_VALUE);
    auto written = std::async(std::launch::async, [&device] { return writeMemory(*device); });
    ASSERT_EQ(written.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_FALSE(written.get());
    EXPECT_FALSE(device->close()) << "its handle was the detector's to close";
}

// Plays the removal query by hand, so that the device can be released between the loss of its
// handle and the arrival of the successor. The link then has no device to give the successor to
// and has to close it itself.
TEST_F(Link, ASuccessorNobodyTakesIsClosed) {
    start();
    auto device = listener.link->open(instance);
    ASSERT_TRUE(device);
    const HANDLE first = device->nativeHandle();
    // The removal query has taken the handle; the device is released before the query fails.
    listener.link->OnDeviceHandleChange(instance, first, INVALID_HANDLE_VALUE);
    device.reset();
    EXPECT_TRUE(handleAnswers(first)) << "given up, not closed";
    // CloseDevice only ends the detector's watch and leaves the handle open, so CloseHandle has to
    // follow. The tests here that play the detector's part release a taken handle in these two
    // steps.
    detector->CloseDevice(first);
    EXPECT_TRUE(CloseHandle(first));

    const HANDLE successor = detector->OpenDevice(instance, 3, 3, nullptr, 0);
    ASSERT_NE(successor, INVALID_HANDLE_VALUE);
    listener.link->OnDeviceHandleChange(instance, first, successor);
    EXPECT_FALSE(handleAnswers(successor));
    // This holder makes the next removal fail. Were the successor still watched, the query would
    // reach the listener and raise the count.
    const HANDLE other = openOtherHolder();
    const int passedOn = listener.handleChanges;
    EXPECT_FALSE(machine->requestRemoval("boot"));
    EXPECT_EQ(listener.handleChanges, passedOn) << "the successor's watch was stopped";
    CloseHandle(other);
}

// Giving up the wait fails the one request but does not end the handover: the device still accepts
// a late successor and works again.
TEST_F(Link, ASuccessorComingAfterRequestsStoppedWaitingReachesTheDevice) {
    // 5 s of machine time, as long as requests wait for a successor, pass within 5 ms.
    start();
    const auto device = listener.link->open(instance);
    ASSERT_TRUE(device);
    const HANDLE first = device->nativeHandle();
    // The removal query has taken the handle and asks a slow holder before it fails.
    listener.link->OnDeviceHandleChange(instance, first, INVALID_HANDLE_VALUE);
    detector->CloseDevice(first);
    EXPECT_TRUE(CloseHandle(first));
    // Returns only after the wait for a successor has run out, about 5 ms of real time at this
    // clock speed.
    EXPECT_FALSE(writeMemory(*device)) << "no successor yet";

    const HANDLE successor = detector->OpenDevice(instance, 3, 3, nullptr, 0);
    ASSERT_NE(successor, INVALID_HANDLE_VALUE);
    listener.link->OnDeviceHandleChange(instance, first, successor);
    EXPECT_EQ(device->nativeHandle(), successor);
    EXPECT_TRUE(writeMemory(*device));
}

// Follows one handover step by step: the handle is taken, a request waits, the successor arrives,
// and the same request completes on it.
TEST_F(Link, RequestsWaitForTheSuccessorOfATakenHandle) {
    // On the real clock the handover waits 5 s, far longer than this test needs.
    start(1);
    const auto device = listener.link->open(instance);
    ASSERT_TRUE(device);
    const HANDLE given = device->nativeHandle();
    // The removal query takes the handle.
    listener.link->OnDeviceHandleChange(instance, given, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(device->isOpen());
    detector->CloseDevice(given);
    EXPECT_TRUE(CloseHandle(given)) << "left open for the detector";

    auto written = std::async(std::launch::async, [&device] { return memoryWrite(*device); });
    // Still unfinished after 50 ms, so the request neither failed at once for want of a handle nor
    // went to the old one, which is closed by now.
    ASSERT_EQ(written.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "waits for the successor";
    const HANDLE successor = detector->OpenDevice(instance, 3, 3, nullptr, 0);
    ASSERT_NE(successor, INVALID_HANDLE_VALUE);
    listener.link->OnDeviceHandleChange(instance, given, successor);
    const auto result = written.get();
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.transferred, 65);
    EXPECT_EQ(device->nativeHandle(), successor);
    EXPECT_EQ(device->createReportBuffer(Feature)->size(), 65u);

    // The successor belongs to the device like a handle it opened itself, so close succeeds and
    // really closes it.
    EXPECT_TRUE(device->close());
    EXPECT_FALSE(handleAnswers(successor)) << "closed with the device";
}

TEST_F(Link, RequestsQueuedOnTheWorkerOutliveAHandover) {
    // Each request takes 100 ms: the handle is taken while the first runs on the worker and the
    // second waits behind it.
    start(1, [](sim::DeviceSetup& boot) { boot.latencyUs = 100'000; });
    const auto device = listener.link->open(instance);
    ASSERT_TRUE(device);
    // Gives each request a report of its own, here with a count of 1 and a single data byte.
    const auto buffer = [&device] {
        auto report = device->createReportBuffer(Feature);
        std::copy_n(std::begin({2, 0x10, 0x00, 1, 0xA1}), 5, report->begin());
        return report;
    };
    const auto first = device->setFeature(2, buffer());
    const auto second = device->setFeature(2, buffer());
    // The handle is taken, closed and replaced with no wait in the test between the steps. Neither
    // request may be lost by it: the first was sent on the old handle, the second is still in the
    // queue.
    const HANDLE given = device->nativeHandle();
    listener.link->OnDeviceHandleChange(instance, given, INVALID_HANDLE_VALUE);
    detector->CloseDevice(given);
    EXPECT_TRUE(CloseHandle(given));
    listener.link->OnDeviceHandleChange(instance, given,
                                        detector->OpenDevice(instance, 3, 3, nullptr, 0));
    EXPECT_TRUE(first.get().success);
    EXPECT_TRUE(second.get().success);
}

// One way for a handover to end without a successor, to be run after the handle has been taken.
struct HandoverEnd {
    const char* name;
    std::function<void(DetectorDeviceLink&, DeviceInstance*, AbstractHidDevice&)> end;
    // Whether a successor that still comes is the link's to close.
    bool lateSuccessorClosed;
};

class HandoverEnds : public Link, public testing::WithParamInterface<HandoverEnd> {};

// Whichever way the handover ends, requests fail at once, the report length drops to 0 and the
// taken handle stays open for the detector. A successor that still comes must not reopen the
// device.
TEST_P(HandoverEnds, LeaveTheDeviceClosedWithoutClosingTheHandle) {
    start(1);
    const auto device = listener.link->open(instance);
    ASSERT_TRUE(device);
    const HANDLE given = device->nativeHandle();
    listener.link->OnDeviceHandleChange(instance, given, INVALID_HANDLE_VALUE);
    GetParam().end(*listener.link, instance, *device);
    // On the real clock a request still waiting for a successor would take 5 s.
    auto written = std::async(std::launch::async, [&device] { return memoryWrite(*device); });
    ASSERT_EQ(written.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_FALSE(written.get().success);
    EXPECT_EQ(device->reportLength(Feature), 0);
    detector->CloseDevice(given);
    EXPECT_TRUE(CloseHandle(given));
    const HANDLE late = detector->OpenDevice(instance, 3, 3, nullptr, 0);
    listener.link->OnDeviceHandleChange(instance, given, late);
    EXPECT_FALSE(device->isOpen());
    EXPECT_FALSE(device->close());
    // After a close the link closes the late successor. After a removal it leaves the handle
    // alone, so the test has to release it below.
    EXPECT_EQ(handleAnswers(late), !GetParam().lateSuccessorClosed);
    if (!GetParam().lateSuccessorClosed) {
        detector->CloseDevice(late);
        EXPECT_TRUE(CloseHandle(late));
    }
}

// The empty prefix leaves just the test's name and the case's name, such as "Removed".
INSTANTIATE_TEST_SUITE_P(
    , HandoverEnds,
    testing::Values(HandoverEnd{"Removed",
                                [](DetectorDeviceLink& link, DeviceInstance* removed,
                                   AbstractHidDevice&) { link.OnDeviceRemoval(removed); },
                                false},
                    HandoverEnd{"Closed",
                                [](DetectorDeviceLink&, DeviceInstance*,
                                   AbstractHidDevice& device) { device.close(); },
                                true}),
    [](const auto& info) { return std::string(info.param.name); });

// A detector whose every opened handle is taken by a removal query before OpenDevice returns.
class QueriedAtOnce : public DeviceDetector {
public:
    // Returns a handle that is already closed, after the link has been told of its loss. `link`
    // must be set before the first call, as it is used unchecked.
    void* OpenDevice(const DeviceInstance* instance, int, int, void*, unsigned long) override {
        const HANDLE handle =
            CreateFileW(instance->devicePath.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        link->OnDeviceHandleChange(nullptr, handle, INVALID_HANDLE_VALUE);
        CloseHandle(handle);
        opened = handle;
        return handle;
    }

    // A plain pointer, because the link is itself given a shared pointer to this detector and
    // sharing in both directions could keep the two alive.
    DetectorDeviceLink* link = nullptr;
    HANDLE opened = INVALID_HANDLE_VALUE;
};

TEST_F(Link, AHandleTakenBeforeTheDeviceHeldItIsNotUsed) {
    start();
    auto queried = std::make_shared<QueriedAtOnce>();
    const auto link = std::make_shared<DetectorDeviceLink>(queried);
    LinkListener next;
    // The result is ignored: this detector overrides only OpenDevice, and the base class refuses
    // subscriptions.
    link->subscribe(&next, &watch, 1);
    queried->link = link.get();
    EXPECT_FALSE(link->open(instance));
    // The fixture's own detector opens the successor, because the queried one would close it again
    // before returning it.
    const HANDLE successor = detector->OpenDevice(instance, 3, 3, nullptr, 0);
    link->OnDeviceHandleChange(instance, queried->opened, successor);
    EXPECT_FALSE(handleAnswers(successor)) << "nobody takes it";
}

} // namespace
