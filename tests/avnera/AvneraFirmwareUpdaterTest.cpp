#include "avnera/AvneraFirmwareUpdater.h"
#include "detect/DeviceListener.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/FinalState.h"
#include "testsupport/machine/HidAccess.h"
#include "testsupport/machine/MachineBuilder.h"
#include "testsupport/qt/EventLoop.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace avnera;
using namespace detect;

using testsupport::avneraBootloaderVendorId;
using testsupport::FinalState;
using testsupport::headsetProductId;
using testsupport::orvaneVendorId;
using testsupport::waitForHidPath;

bool waitWithoutEvents(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The target in normal mode, away for `awayMs` when it changes mode, and at another port a
// second one in its bootloader that is plugged in later.
std::shared_ptr<sim::Machine> installTargetAndBystander(double clockSpeed, int awayMs) {
    testsupport::MachineBuilder machine(clockSpeed);
    machine.add(testsupport::avneraDevice("headset", orvaneVendorId, headsetProductId,
                                          {{"awayMs", awayMs}}));
    machine
        .add(testsupport::avneraDevice("bystander", orvaneVendorId, headsetProductId,
                                       {{"mode", "bootloader"}}))
        .setup.plugged = false;
    return machine.install();
}

// The updater that drives `machine`'s headset, with what it emits.
struct UpdaterRun {
    explicit UpdaterRun(const sim::Machine& machine, const QByteArray& image)
        : updater(nullptr, headsetTarget(machine), image) {
        QObject::connect(&updater, &updater::FirmwareUpdater::flashingError,
                         [this](int code) { errors.push_back(code); });
        QObject::connect(&updater, &updater::FirmwareUpdater::flashingFinished,
                         [this] { finished = true; });
    }

    static updater::TargetDevice headsetTarget(const sim::Machine& machine) {
        updater::TargetDevice target;
        target.devicePath = waitForHidPath(machine, orvaneVendorId, headsetProductId);
        target.vid = orvaneVendorId;
        target.pid = headsetProductId;
        target.flashingVid = avneraBootloaderVendorId;
        target.flashingPid = 0x0100;
        target.role = updater::DeviceRole::Host;
        return target;
    }

    AvneraFirmwareUpdater updater;
    std::vector<int> errors;
    bool finished = false;
};

QByteArray testImage() {
    QByteArray image(300, '\x5A');
    image[0] = char(0x3B);
    return image;
}

// A device in its bootloader that arrives while the target is away, but at another place on
// the USB, is not the target coming back.
TEST(AvneraFirmwareUpdater, ABootloaderArrivingAtAnotherPortIsLeftAlone) {
    // The target stays away long enough for the other device to arrive first, and comes back
    // well within the updater's 30 s wait.
    const auto machine = installTargetAndBystander(20, 5000);
    UpdaterRun run(*machine, testImage());
    run.updater.flashDevice();
    ASSERT_TRUE(waitUntil(
        [&] { return FinalState(machine->finalState()).chipLog("headset").contains("exit"); }));
    machine->plug("bystander");
    ASSERT_TRUE(waitUntil([&] { return run.finished || !run.errors.empty(); }));
    EXPECT_EQ(run.errors, std::vector<int>{});
    EXPECT_TRUE(FinalState(machine->finalState())
                    .memoryHex("headset")
                    .startsWith(QString::fromLatin1(testImage().toHex())));
    const QJsonObject bystander = FinalState(machine->finalState()).chip("bystander");
    EXPECT_EQ(bystander["packets"].toInt(), 0);
    EXPECT_EQ(bystander["log"].toArray().size(), 0);
}

// Another device in its bootloader arriving while the target is being programmed changes
// nothing: the target's removal still reaches its programming.
TEST(AvneraFirmwareUpdater, ABootloaderArrivingDuringTheProgrammingLeavesTheTargetWatched) {
    const auto machine = installTargetAndBystander(10, 500);
    UpdaterRun run(*machine, testImage());
    std::atomic<int> arrivals{0};
    run.updater.flashDevice();
    auto* listener = run.updater.findChild<DeviceListener*>();
    ASSERT_NE(listener, nullptr);
    QObject::connect(
        listener, &DeviceListener::deviceArrived, listener, [&](DeviceInstance*) { ++arrivals; },
        Qt::DirectConnection);
    bool unplugged = false;
    QObject::connect(&run.updater, &updater::FirmwareUpdater::progressValueChanged, [&](int value) {
        if (value != 2 || unplugged)
            return;
        machine->plug("bystander");
        // The other arrival is delivered before the target leaves.
        waitUntil([&] { return arrivals == 2; });
        processEventsFor(20);
        machine->unplug("headset");
        unplugged = true;
    });
    testing::internal::CaptureStderr();
    const bool ended = waitUntil([&] { return run.finished || !run.errors.empty(); });
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(unplugged);
    EXPECT_EQ(run.errors, std::vector<int>{401});
    EXPECT_EQ(console.find("Unknown device removed"), std::string::npos) << console;
    EXPECT_NE(console.find("Mark flasher with Flashing device removed message"), std::string::npos)
        << console;
    EXPECT_EQ(FinalState(machine->finalState()).chip("bystander")["packets"].toInt(), 0);
}

// The bootloader arrives and leaves again before the updater hears of either: the queued
// arrival is of a device that has gone, and the updater waits for the next one.
TEST(AvneraFirmwareUpdater, AnArrivalOfADeviceThatHasGoneAlreadyIsPassedOver) {
    // The removal timer's 30 s are 1.5 s here, room for the steps below on a loaded machine.
    const auto machine = testsupport::installAvneraHeadset({}, 20);
    UpdaterRun run(*machine, testImage());
    AvneraFirmwareUpdater& updater = run.updater;
    std::vector<int>& errors = run.errors;
    updater.flashDevice();
    // What the detector tells, as it tells it; the updater hears of it only from its events.
    std::atomic<int> arrivals{0};
    std::atomic<int> removals{0};
    auto* listener = updater.findChild<DeviceListener*>();
    ASSERT_NE(listener, nullptr);
    QObject::connect(
        listener, &DeviceListener::deviceArrived, listener, [&](DeviceInstance*) { ++arrivals; },
        Qt::DirectConnection);
    QObject::connect(
        listener, &DeviceListener::deviceRemoved, listener, [&](DeviceInstance*) { ++removals; },
        Qt::DirectConnection);
    ASSERT_TRUE(waitUntil(
        [&] { return FinalState(machine->finalState()).chipLog("headset").contains("exit"); }));
    // From here on the updater's thread takes no events until the device has come and gone.
    ASSERT_TRUE(waitWithoutEvents([&] { return arrivals == 1; }));
    machine->unplug("headset");
    ASSERT_TRUE(waitWithoutEvents([&] { return removals == 1; }));

    machine->plug("headset");
    ASSERT_TRUE(waitUntil([&] { return run.finished || !errors.empty(); }));
    EXPECT_EQ(errors, std::vector<int>{});
    EXPECT_TRUE(FinalState(machine->finalState())
                    .memoryHex("headset")
                    .startsWith(QString::fromLatin1(testImage().toHex())));
}

// The program ends in the moment after its bootloader arrived and the programming was handed to
// the Flasher's thread: the programming is still done, and the chip does not stay in its
// bootloader.
TEST(AvneraFirmwareUpdater, EndingAsTheProgrammingIsHandedOverStillProgramsTheChip) {
    const auto machine = testsupport::installAvneraHeadset({}, 20);
    {
        UpdaterRun run(*machine, testImage());
        run.updater.flashDevice();
        auto* listener = run.updater.findChild<DeviceListener*>();
        ASSERT_NE(listener, nullptr);
        // Queued after the updater's own handling of the arrival, which hands the programming
        // over.
        bool handedOver = false;
        QObject::connect(
            listener, &DeviceListener::deviceArrived, &run.updater,
            [&](DeviceInstance*) { handedOver = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(waitUntil([&] { return handedOver; }));
        run.updater.abandon();
    }
    const FinalState end(machine->finalState());
    EXPECT_TRUE(end.memoryHex("headset").startsWith(QString::fromLatin1(testImage().toHex())));
    EXPECT_EQ(end.chip("headset")["mode"].toString(), "normal");
}

} // namespace
