/*
 * Drives the flashing controller through whole runs with scripted updaters in place of real ones,
 * and reads what a test host receives over the local sockets. A test builds a TestHost, then a
 * controller on its server names, lets the host accept the command connection and connect for
 * messages, and only then starts a run. The scripts emit updater signals at once, from the event
 * loop or from another thread, and the expected message lists show how the controller tags and
 * orders them. Further tests check what a controller leaves behind: child objects, the audio
 * service and default endpoints, COM and the standard streams.
 */
#include "app/FlashingController.h"
#include "app/FirmwareFamilies.h"
#include "platform/PolicyConfig.h"
#include "testsupport/host/TestHost.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/Endpoints.h"
#include "testsupport/machine/MachineBuilder.h"
#include "testsupport/qt/EventLoop.h"
#include "updater/FirmwareUpdater.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <iostream>
#include <map>
#include <thread>
#include <vector>

namespace {

// An updater that plays a script when started, in place of a chip family's updater.
class ScriptedUpdater : public updater::FirmwareUpdater {
public:
    using Script = std::function<void(ScriptedUpdater&)>;

    ScriptedUpdater(QObject* parent, Script script)
        : updater::FirmwareUpdater(parent)
        , script(std::move(script)) {}

    // The script runs inside this call, so whatever it emits directly is emitted before
    // flashDevice returns, while an emission passed to later() comes only after control is back in
    // the event loop.
    void flashDevice() override { script(*this); }

    // Emits later, from the event loop, as an updater flashing in the background does.
    void later(const std::function<void()>& emission) { QTimer::singleShot(0, this, emission); }

private:
    Script script;
};

class ScriptedController : public app::FlashingController {
public:
    ScriptedController(const std::list<updater::TargetDevice>& targets, const TestHost& host,
                       std::map<updater::DeviceRole, ScriptedUpdater::Script> scripts)
        : app::FlashingController(QCoreApplication::instance(), 0x3F2A, targets, "unused.zip",
                                  host.commandServerName(), host.messageServerName(),
                                  app::firmwareFamily("avnera"))
        , scripts(std::move(scripts)) {}

    // Starts a run as if the package had every image.
    void startRun() {
        // The slot is called by its name, so renaming it in the controller still compiles and
        // fails only at run time, with no message expected by the tests. The direct connection
        // makes the slot run before startRun returns.
        QMetaObject::invokeMethod(this, "onDeviceDetectionFinished", Qt::DirectConnection);
    }

    // Roles in the order their updaters were made, added to by later runs of the same controller
    // as well.
    std::vector<updater::DeviceRole> created;

protected:
    updater::FirmwareUpdater* createUpdater(const updater::TargetDevice& target) override {
        created.push_back(target.role);
        // A role without a script makes at() throw, so a controller given an empty script map must
        // not start a run. The controller is the updater's parent, which is why
        // RunsLeaveNothingBehind can count leftovers among its children.
        return new ScriptedUpdater(this, scripts.at(target.role));
    }

private:
    std::map<updater::DeviceRole, ScriptedUpdater::Script> scripts;
};

// The pid given here is the number that tags the messages, in decimal: 0x1234 shows up as 4660.
// The flashing pid follows from the role alone.
updater::TargetDevice target(updater::DeviceRole role, std::uint16_t pid) {
    updater::TargetDevice device;
    device.devicePath = L"\\\\?\\hid#vid_3f2a&pid_0000";
    device.vid = 0x3F2A;
    device.pid = pid;
    device.flashingVid = 0x170D;
    device.flashingPid = role == updater::DeviceRole::Host ? 0x0100 : 0x0101;
    device.role = role;
    return device;
}

const updater::TargetDevice hostTarget = target(updater::DeviceRole::Host, 0x1234);     // 4660
const updater::TargetDevice clientTarget = target(updater::DeviceRole::Client, 0x1235); // 4661

// Capturing the updater by reference is sound because it is also the timer's context object: if it
// is destroyed first, Qt drops the call.
const ScriptedUpdater::Script succeeds = [](ScriptedUpdater& u) {
    u.later([&u] {
        emit u.progressRangeChanged(0, 10);
        emit u.progressValueChanged(10);
        emit u.flashingFinished();
    });
};
// Emits inside flashDevice, unlike failsLater. With two targets this decides whether the error
// comes before or after the second updater is made.
const ScriptedUpdater::Script failsToOpen = [](ScriptedUpdater& u) { emit u.flashingError(401); };
const ScriptedUpdater::Script failsLater = [](ScriptedUpdater& u) {
    u.later([&u] { emit u.flashingError(403); });
};
const ScriptedUpdater::Script errorThenFinished = [](ScriptedUpdater& u) {
    emit u.flashingError(3);
    emit u.flashingFinished();
};

struct RunCase {
    const char* name;
    std::list<updater::TargetDevice> targets;
    std::map<updater::DeviceRole, ScriptedUpdater::Script> scripts;
    QList<QByteArray> expected;
};

class ControllerRun : public testing::TestWithParam<RunCase> {};

TEST_P(ControllerRun, ReportsProgressErrorsAndTheEndPerTarget) {
    const RunCase& c = GetParam();
    TestHost host;
    ScriptedController controller(c.targets, host, c.scripts);
    ASSERT_TRUE(host.acceptCommandConnection());
    ASSERT_TRUE(host.connectToMessages());

    controller.startRun();
    QList<QByteArray> messages;
    // The result of the wait is not checked: if messages are missing, the comparison below fails
    // and prints both lists. It ends as soon as enough messages have come, so the 50 ms after it
    // are there to catch surplus ones, such as a second "Finished".
    waitUntil([&] {
        messages += host.requestMessages();
        return messages.size() >= c.expected.size();
    });
    processEventsFor(50);
    messages += host.requestMessages();

    EXPECT_EQ(messages, c.expected);
    std::vector<updater::DeviceRole> order;
    for (const updater::TargetDevice& t : c.targets)
        order.push_back(t.role);
    // Updaters are made in the order of the target list, also when an earlier one has failed at
    // once.
    EXPECT_EQ(controller.created, order);
}

// The two mixed cases differ only in when the host fails. With failsLater both updaters exist by
// then, and one "Finished" closes the run. With failsToOpen no other updater exists yet when 401
// arrives, so an end is reported at once and another after the client is done. In the single
// target case the error and the finish that follows it bring one end apiece.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ControllerRun,
    testing::Values(
        RunCase{"TwoTargetsSucceed",
                {hostTarget, clientTarget},
                {{updater::DeviceRole::Host, succeeds}, {updater::DeviceRole::Client, succeeds}},
                {"ProgressRange: 4660 0 10", "Progress: 4660 10", "ProgressRange: 4661 0 10",
                 "Progress: 4661 10", "Finished: success"}},
        RunCase{"OneFailsOneSucceeds",
                {hostTarget, clientTarget},
                {{updater::DeviceRole::Host, failsLater}, {updater::DeviceRole::Client, succeeds}},
                {"stderr: FlashingError: 4660 403", "ProgressRange: 4661 0 10", "Progress: 4661 10",
                 "Finished: were some errors"}},
        RunCase{"ErrorThenFinishedReportsTheEndTwice",
                {hostTarget},
                {{updater::DeviceRole::Host, errorThenFinished}},
                {"stderr: FlashingError: 4660 3", "Finished: were some errors",
                 "Finished: were some errors"}},
        RunCase{"HostFailsBeforeTheClientExists",
                {hostTarget, clientTarget},
                {{updater::DeviceRole::Host, failsToOpen}, {updater::DeviceRole::Client, succeeds}},
                {"stderr: FlashingError: 4660 401", "Finished: were some errors",
                 "ProgressRange: 4661 0 10", "Progress: 4661 10", "Finished: were some errors"}}),
    [](const testing::TestParamInfo<RunCase>& info) { return info.param.name; });

TEST(FlashingController, ProgressFromAWorkerThreadIsTaggedWithItsTarget) {
    TestHost host;
    const updater::TargetDevice device = target(updater::DeviceRole::Host, 0x0A4F);
    ScriptedController controller({device}, host,
                                  {{updater::DeviceRole::Host, [](ScriptedUpdater& u) {
                                        // The signals are emitted outside the thread the updater
                                        // lives in. The join keeps the updater from being left or
                                        // deleted while the other thread still uses it. The tag
                                        // must still be the target's pid, 0x0A4F, which is 2639.
                                        std::thread([&u] {
                                            emit u.progressValueChanged(37);
                                            emit u.flashingFinished();
                                        }).join();
                                    }}});
    ASSERT_TRUE(host.acceptCommandConnection());
    ASSERT_TRUE(host.connectToMessages());
    controller.startRun();
    const QList<QByteArray> messages = host.pollUntil("Finished: ");
    EXPECT_EQ(messages, (QList<QByteArray>{"Progress: 2639 37", "Finished: success"}));
}

TEST(FlashingController, ASecondRunAfterAnErrorStillReportsErrors) {
    TestHost host;
    int runs = 0;
    ScriptedController controller({hostTarget}, host,
                                  {{updater::DeviceRole::Host, [&runs](ScriptedUpdater& u) {
                                        // The counter outlives a single updater: the first run
                                        // fails with 402 and the second finishes without an error.
                                        // The second is still expected to report errors, so the
                                        // controller keeps that mark from one run to the next.
                                        if (runs++ == 0)
                                            emit u.flashingError(402);
                                        else
                                            emit u.flashingFinished();
                                    }}});
    ASSERT_TRUE(host.acceptCommandConnection());
    ASSERT_TRUE(host.connectToMessages());
    controller.startRun();
    EXPECT_TRUE(host.pollUntil("Finished: ").contains("Finished: were some errors"));
    controller.startRun();
    EXPECT_EQ(host.pollUntil("Finished: "), QList<QByteArray>{"Finished: were some errors"});
}

// A process serves one run after another for as long as the host keeps it: a run must not leave
// objects of its own behind in the controller.
TEST(FlashingController, RunsLeaveNothingBehind) {
    TestHost host;
    ScriptedController controller(
        {hostTarget, clientTarget}, host,
        {{updater::DeviceRole::Host, succeeds}, {updater::DeviceRole::Client, failsLater}});
    ASSERT_TRUE(host.acceptCommandConnection());
    ASSERT_TRUE(host.connectToMessages());
    const auto runAndSettle = [&] {
        controller.startRun();
        EXPECT_TRUE(host.pollUntil("Finished: ").contains("Finished: were some errors"));
        // Objects given to deleteLater are still children until their deferred deletion is
        // handled, so it is forced here before counting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return controller.children().size();
    };
    // The count after the first run is the measure, not the one before it, so that objects made
    // once and kept do not count as leftovers; only growth from run to run fails.
    const auto afterFirstRun = runAndSettle();
    for (int run = 2; run <= 4; ++run)
        EXPECT_EQ(runAndSettle(), afterFirstRun) << "after run " << run;
}

// The headset's endpoint is the default for every role; when the headset leaves, the machine
// makes the built-in one the default.
std::shared_ptr<sim::Machine> installAudioMachine() {
    testsupport::MachineBuilder machine(100);
    machine.add(testsupport::plainDevice("headset", testsupport::orvaneVendorId,
                                         testsupport::headsetProductId));
    machine.addService({.name = L"audiosrv", .stopUs = 500'000, .startUs = 500'000});
    machine.addEndpoint(testsupport::headsetDefault(L"hs", L"Orvane Headset One"));
    machine.addEndpoint({.id = L"rt", .name = L"Realtek High Definition Audio"});
    return machine.install();
}

// A service missing from the state gives an empty string and no error, so a comparison with a
// state name fails.
std::string audioServiceState(sim::Machine& machine) {
    const QJsonObject services = machine.services().state();
    return services["audiosrv"]["state"].toString().toStdString();
}

TEST(FlashingController, RunsUpdatersWithTheAudioServiceStoppedAndSetsTheDefaultsBackAtTheEnd) {
    const auto machine = installAudioMachine();
    std::string serviceDuringStart;
    {
        // The inner scope ends the controller before the final checks. Inside it the default is
        // still "rt" although the run has reported success; after it the service must be running
        // and "hs" the default again.
        TestHost host;
        ScriptedController controller({hostTarget}, host,
                                      {{updater::DeviceRole::Host, [&](ScriptedUpdater& u) {
                                            serviceDuringStart = audioServiceState(*machine);
                                            // Taking the headset away and bringing it back, as a
                                            // device does that restarts during flashing, moves the
                                            // default to "rt" and leaves it there. Without this
                                            // step the final check on "hs" would pass with nothing
                                            // having been restored.
                                            machine->unplug("headset");
                                            machine->plug("headset");
                                            u.later([&u] { emit u.flashingFinished(); });
                                        }}});
        ASSERT_TRUE(host.acceptCommandConnection());
        ASSERT_TRUE(host.connectToMessages());
        controller.startRun();
        EXPECT_EQ(host.pollUntil("Finished: "), QList<QByteArray>{"Finished: success"});
        EXPECT_EQ(machine->audio().defaultEndpoint(0, 0)->id, L"rt");
    }
    EXPECT_EQ(serviceDuringStart, "stopped");
    EXPECT_EQ(audioServiceState(*machine), "running");
    for (int role = 0; role < 3; ++role)
        EXPECT_EQ(machine->audio().defaultEndpoint(0, role)->id, L"hs");
    // The controller's COM initialisation has been undone.
    IUnknown* object = nullptr;
    // The call is expected to fail, so no object is handed out and there is nothing to release.
    EXPECT_EQ(CoCreateInstance(CLSID_PolicyConfigVistaClient, nullptr, CLSCTX_ALL, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              CO_E_NOTINITIALIZED);
}

// Threads the program does not know of may write to the standard streams at any moment,
// also while the controller ends and its redirections with it.
TEST(FlashingController, WritersOnOtherThreadsOutliveItsRedirections) {
    // The capture starts before the controller exists and ends after it is gone, so the
    // controller's redirections are set up and taken down within it.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::atomic<bool> stop{false};
    std::array<std::atomic<int>, 4> written{};
    // True once all four writers have written more than 100 lines beyond the given counts: from a
    // count of 250, the 351st line satisfies it. Empty braces stand for four zeros.
    const auto eachWroteMoreThan = [&](const std::array<int, 4>& counts) {
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (written[i] <= counts[i] + 100)
                return false;
        }
        return true;
    };
    std::vector<std::thread> writers;
    {
        TestHost host;
        // No run is started here, so the empty script map is never consulted.
        ScriptedController controller({hostTarget}, host, {});
        for (std::size_t i = 0; i < written.size(); ++i) {
            writers.emplace_back([&, i] {
                while (!stop) {
                    (i % 2 == 0 ? std::cout : std::cerr) << "line from writer " << i << '\n';
                    ++written[i];
                }
            });
        }
        ASSERT_TRUE(waitUntil([&] { return eachWroteMoreThan({}); }));
    }
    // The counts are taken after the controller has been destroyed, so progress beyond them proves
    // that the writers went on without its redirections.
    std::array<int, 4> atTheEnd{};
    for (std::size_t i = 0; i < written.size(); ++i)
        atTheEnd[i] = written[i];
    // The result is only kept here and checked later, because the threads have to be stopped and
    // joined, and both captures ended, whatever it is.
    const bool wroteOn = waitUntil([&] { return eachWroteMoreThan(atTheEnd); });
    stop = true;
    for (std::thread& writer : writers)
        writer.join();
    testing::internal::GetCapturedStdout();
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(wroteOn);
    // Once the redirection has ended, lines reach the console again.
    EXPECT_NE(console.find("line from writer 1"), std::string::npos);
}

} // namespace
