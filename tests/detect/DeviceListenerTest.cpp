/*
 * Checks a DeviceListener's cast by class name and its delivery of an arrival that is read late.
 * The second test lets a detector work on a simulated machine. Direct connections tell it when the
 * signals were emitted, while the SignalLog receives the same signals only once this thread
 * handles its events.
 */
#include "detect/DeviceListener.h"
#include "detect/DeviceDetector.h"
#include "tests/detect/SignalLog.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/MachineBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace detect;

// Waits up to 1000 times 10 ms, about 10 s, by sleeping. It must not process events, or the queued
// arrival would be read before the device is gone.
bool waitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 1000 && !flag; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return flag;
}

TEST(DeviceListeners, AnswerToBothOfTheirClassNames) {
    DeviceListener listener(nullptr);
    EXPECT_EQ(listener.qt_metacast("detect::DeviceListener"), static_cast<void*>(&listener));
    // The listener is cast to this base first, because the address of a second base may differ
    // from that of the object.
    EXPECT_EQ(listener.qt_metacast("DeviceDetectorListener"),
              static_cast<void*>(static_cast<DeviceDetectorListener*>(&listener)));
}

TEST(DeviceListeners, DeliverAnArrivalThatIsReadAfterItsDeviceHasGone) {
    testsupport::MachineBuilder builder;
    builder.add(testsupport::serialDevice("boot", 0x170D, 0x0100)).setup.plugged = false;
    const auto machine = builder.install();
    DeviceListener listener(nullptr);
    SignalLog log(listener);
    // Atomic because the direct connections below set the flags in the emitting thread while this
    // one polls them.
    std::atomic<bool> arrived = false;
    std::atomic<bool> removed = false;
    QObject::connect(
        &listener, &DeviceListener::deviceArrived, &listener, [&] { arrived = true; },
        Qt::DirectConnection);
    QObject::connect(
        &listener, &DeviceListener::deviceRemoved, &listener, [&] { removed = true; },
        Qt::DirectConnection);
    // Declared after the listener, the log and the flags, so it is destroyed before anything its
    // signals touch.
    std::unique_ptr<DeviceDetector, void (*)(DeviceDetector*)> detector(DeviceDetector::Create(),
                                                                        DeviceDetector::Destroy);
    DeviceIdInfo watch(InterfaceClassHid, 0x170D, 0x0100);
    ASSERT_TRUE(detector->Subscribe(&listener, &watch, 1));
    ASSERT_TRUE(log.waitFor("complete 0"));

    // Both happen in the detector's threads before this thread takes its queued signals.
    machine->plug("boot");
    ASSERT_TRUE(waitFor(arrived));
    machine->unplug("boot");
    ASSERT_TRUE(waitFor(removed));
    ASSERT_TRUE(log.waitFor("removed 170d:0100"));
    EXPECT_EQ(log.arrived.at(0).devicePath.find(L"\\\\?\\hid#vid_170d&pid_0100&mi_00#"), 0u);
    EXPECT_EQ(log.removedPointers, log.arrivedPointers);
}

} // namespace
