#include "avnera/AvneraFirmwareUpdater.h"
#include "detect/DeviceListener.h"
#include "tests/platform/SimulatedPc.h"
#include "tests/sim/AvneraHeadset.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace avnera_headset;

bool waitWithoutEvents(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool bootloaderPresent(const sim::Machine& machine) {
    for (const std::wstring& path : simulated_pc::hidPaths(machine)) {
        if (path.find(L"vid_170d") != std::wstring::npos)
            return true;
    }
    return false;
}

// The bootloader arrives and leaves again before the updater hears of either: the queued
// arrival is of a device that has gone, and the updater waits for the next one.
TEST(AvneraFirmwareUpdater, AnArrivalOfADeviceThatHasGoneAlreadyIsPassedOver) {
    const auto machine = install({}, 100);
    TargetDevice target;
    target.devicePath = waitForPath(*machine, vendorId, productId);
    target.vid = vendorId;
    target.pid = productId;
    target.flashingVid = bootloaderVendorId;
    target.flashingPid = 0x0100;
    target.role = DeviceRole::Host;
    QByteArray image(300, '\x5A');
    image[0] = char(0x3B);
    AvneraFirmwareUpdater updater(nullptr, target, image);
    std::vector<int> errors;
    bool finished = false;
    QObject::connect(&updater, &FirmwareUpdater::flashingError,
                     [&](int code) { errors.push_back(code); });
    QObject::connect(&updater, &FirmwareUpdater::flashingFinished, [&] { finished = true; });

    updater.flashDevice();
    ASSERT_TRUE(waitUntil([&] { return chipLog(*machine).contains("exit"); }));
    // From here on the updater's thread takes no events until the device has come and gone.
    std::atomic<int> removals{0};
    auto* listener = updater.findChild<DeviceListener*>();
    ASSERT_NE(listener, nullptr);
    QObject::connect(
        listener, &DeviceListener::deviceRemoved, listener, [&](DeviceInstance*) { ++removals; },
        Qt::DirectConnection);
    ASSERT_TRUE(waitWithoutEvents([&] { return bootloaderPresent(*machine); }));
    machine->unplug("headset");
    ASSERT_TRUE(waitWithoutEvents([&] { return removals == 1; }));

    processEventsFor(100);
    EXPECT_EQ(errors, std::vector<int>{});
    machine->plug("headset");
    ASSERT_TRUE(waitUntil([&] { return finished || !errors.empty(); }));
    EXPECT_EQ(errors, std::vector<int>{});
    EXPECT_TRUE(memoryHex(*machine).startsWith(QString::fromLatin1(image.toHex())));
}

} // namespace
