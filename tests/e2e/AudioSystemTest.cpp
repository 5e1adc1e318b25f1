#include "testsupport/machine/Devices.h"
#include "testsupport/machine/Endpoints.h"
#include "testsupport/machine/FinalState.h"
#include "testsupport/machine/MachineBuilder.h"
#include "tools/avnera-package/AvneraImageBuilder.h"
#include "tools/avnera-package/AvneraPackageWriter.h"
#include "tools/avnera-package/HexImageText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

// A machine whose headset, with an Avnera chip, goes into its bootloader and back during the
// run, so that its endpoints leave and Windows picks other defaults meanwhile; tests give it
// services and endpoints. The clock runs 20 times faster than real time.
MachineBuilder headsetMachine() {
    MachineBuilder machine(20);
    // A relative name: finalState looks for the file in the temporary folder, next to the
    // scenario.
    machine.settings().stateFile = "state.json";
    machine.add(avneraDevice("headset", orvaneVendorId, headsetProductId,
                             {{"chipId", 12}, {"revision", 3}, {"role", "host"}}));
    return machine;
}

// Keeps the order of the history, so that the result can be compared with a whole expected
// sequence and not just with the last state.
QStringList states(const QJsonArray& history) {
    QStringList names;
    for (const auto& entry : history)
        names << entry["state"].toString();
    return names;
}

// When the service entered its last state.
double lastChangeMs(const QJsonObject& service) {
    // For a service that ended up running, this is the moment it ran again, in the same clock as
    // the times of the other services.
    return service["history"].toArray().last()["atMs"].toDouble();
}

// A whole update of the headset by the host stand-in and the real sonoflash.
class AudioSystem : public testing::Test {
protected:
    void SetUp() override {
        // The IDs 3F2A and 0A4F must stay in step with those runOn passes to the host, and 0x0C is
        // the 12 given as chipId in headsetMachine.
        const QByteArray image = AvneraImageBuilder()
                                     .addVersionRecord("1.0.0", "host")
                                     .addDeviceDescriptorRecord(0x0C, 0x3F2A, 0x0A4F)
                                     .build(4096);
        // A fatal failure in SetUp keeps the test body from running, so no update starts without
        // its package.
        ASSERT_TRUE(writeAvneraPackage(package(), {{"host256B.ef", hexImageText(image)}}));
    }

    // Runs the update on the machine; the host stand-in's output.
    QString runOn(const MachineBuilder& machine) {
        const QString scenario = folder.filePath(QStringLiteral("machine.json"));
        // Without a scenario there is nothing to run. The empty output then fails the tests' check
        // for "Finished: success".
        if (!machine.writeScenario(scenario))
            return {};
        QProcess host;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Set in a copy of the environment that only the host process receives; the test's own
        // environment stays unchanged.
        environment.insert(QStringLiteral("SONOFLASH_MACHINE"), scenario);
        host.setProcessEnvironment(environment);
        host.start(SONOFLASH_HOST_EXECUTABLE,
                   {"--host-path", headsetPath(scenario), "--host-vid", "3f2a", "--host-pid",
                    "0a4f", "--chipManufacturer", "avnera", "--firmware", package(), "--verbose"});
        // The limit of 60 s is real time and not the machine's faster clock. After a timeout the
        // output read so far is returned, and the checks on it show what is lacking.
        host.waitForFinished(60000);
        // Standard output comes first and standard error after it, whatever their order in time,
        // so the tests only look for texts they contain.
        return QString::fromLocal8Bit(host.readAllStandardOutput() + host.readAllStandardError());
    }

    QJsonObject finalState() const {
        return FinalState::read(folder.filePath(QStringLiteral("state.json"))).json();
    }

private:
    QString package() const { return folder.filePath(QStringLiteral("firmware.zip")); }

    // The path is worked out from the scenario by a tool, so it fits the machine the run will see.
    // Trimming removes the line end, which would otherwise become part of the argument.
    static QString headsetPath(const QString& scenario) {
        QProcess tool;
        tool.start(SCENARIO_PATHS_EXECUTABLE, {scenario, "3f2a", "a4f"});
        tool.waitForFinished(10000);
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }

    // Each test has its own folder, removed with the fixture, so no state file of an earlier run
    // can be read by mistake.
    QTemporaryDir folder;
};

const QStringList stoppedAndStartedAgain = {"running", "stop pending", "stopped", "start pending",
                                            "running"};

TEST_F(AudioSystem, ARunStopsTheAudioServiceAndItsDependentStartsThemAgainAndKeepsTheDefaults) {
    MachineBuilder machine = headsetMachine();
    // The stop takes 0.4 s and the start 0.3 s of the machine's time, well within the wait hint of
    // 2 s. At 20 times the speed, the stop lasts about 20 ms of real time.
    machine.addService({.name = L"audiosrv",
                        .stopUs = 400'000,
                        .startUs = 300'000,
                        .waitHintMs = 2000,
                        .checkPointUs = 100'000});
    // Windows does not stop a service while one that depends on it runs, and starting the first
    // does not start the dependent again. So this one has to be stopped earlier and started
    // separately.
    machine.addService(
        {.name = L"SonoMixer", .stopUs = 200'000, .startUs = 200'000, .dependsOn = {L"audiosrv"}});
    machine.addEndpoint(headsetDefault(L"hs", L"Orvane Headset One"));
    machine.addEndpoint({.id = L"rt", .name = L"Realtek High Definition Audio"});
    machine.addEndpoint({.id = L"mic",
                         .name = L"Orvane Headset One",
                         .flow = captureFlow,
                         .device = "headset",
                         .defaultFor = {consoleRole, communicationsRole}});
    // The capture defaults are split: the headset's microphone has two roles and this endpoint the
    // third. A program that gave all roles back to one endpoint would fail the comparison below.
    machine.addEndpoint({.id = L"array",
                         .name = L"Microphone Array",
                         .flow = captureFlow,
                         .defaultFor = {multimediaRole}});
    const QString output = runOn(machine);
    EXPECT_TRUE(output.contains("Finished: success")) << output.toStdString();
    EXPECT_TRUE(output.contains("sonoflash exited with code 0")) << output.toStdString();

    const QJsonObject state = finalState();
    const QJsonObject audiosrv = state["services"]["audiosrv"].toObject();
    const QJsonObject mixer = state["services"]["SonoMixer"].toObject();
    EXPECT_EQ(states(audiosrv["history"].toArray()), stoppedAndStartedAgain);
    EXPECT_EQ(states(mixer["history"].toArray()), stoppedAndStartedAgain);
    // One call must be enough, so the start is not tried before the service it depends on is
    // ready.
    EXPECT_EQ(mixer["startCalls"].toInt(), 1);
    // The dependent's start began once the audio service ran again.
    const QJsonArray mixerHistory = mixer["history"].toArray();
    // Entry 3 of the expected sequence is "start pending", the beginning of the dependent's start.
    // It is compared with the time the audio service reached its last state, "running".
    EXPECT_GE(mixerHistory[3]["atMs"].toDouble(), lastChangeMs(audiosrv));
    const QJsonObject audio = state["audio"].toObject();
    EXPECT_EQ(audio["defaults"], audio["initialDefaults"]);
    EXPECT_EQ(audio["defaults"]["capture"]["multimedia"]["id"].toString(), "array");
}

TEST_F(AudioSystem, AStopThatOutlastsItsWaitIsAwaitedAndTheServiceStartedAgain) {
    MachineBuilder machine = headsetMachine();
    // The stop takes 12 s of the machine's time, about 0.6 s of real time, and outlasts the
    // program's wait, as the message checked below shows. The service must still reach "stopped"
    // and then be started exactly once.
    machine.addService({.name = L"audiosrv", .stopUs = 12'000'000});
    const QString output = runOn(machine);
    EXPECT_TRUE(output.contains("Wait timed out")) << output.toStdString();
    EXPECT_TRUE(output.contains("Finished: success")) << output.toStdString();

    const QJsonObject state = finalState();
    const QJsonObject audiosrv = state["services"]["audiosrv"].toObject();
    EXPECT_EQ(audiosrv["state"].toString(), "running");
    EXPECT_EQ(audiosrv["startCalls"].toInt(), 1);
    EXPECT_EQ(states(audiosrv["history"].toArray()), stoppedAndStartedAgain);
}

// `told` holds only the end of the message, from the error on; the test puts the common beginning
// in front of it.
struct ServiceAtTheEnd {
    const char* name;
    sim::ServiceSetup audiosrv;
    QStringList history;
    // What the host is told of the service; empty: nothing.
    QString told;
};

// GoogleTest calls this to print a parameter; without it, a failed case would be shown as the raw
// bytes of the struct.
void PrintTo(const ServiceAtTheEnd& c, std::ostream* out) {
    *out << c.name;
}

class ServicesAtTheEnd : public AudioSystem, public testing::WithParamInterface<ServiceAtTheEnd> {};

// The program starts again what it stopped, only that, and tells the host when it cannot: the
// user would otherwise be left without sound and without a word why.
TEST_P(ServicesAtTheEnd, AreAsTheUserHadThemOrTheHostIsTold) {
    const ServiceAtTheEnd& c = GetParam();
    MachineBuilder machine = headsetMachine();
    machine.addService(c.audiosrv);
    const QString output = runOn(machine);
    // The update itself counts as a success in every case, even when the service cannot be started
    // again.
    EXPECT_TRUE(output.contains("Finished: success")) << output.toStdString();
    const QJsonObject state = finalState();
    const QJsonObject audiosrv = state["services"]["audiosrv"].toObject();
    EXPECT_EQ(states(audiosrv["history"].toArray()), c.history);
    // The mark in front shows that the line reached the host through the program's standard error.
    // A case that expects no message checks for this common part, so a message with any error
    // would fail it.
    const QString told = "> stderr: The service audiosrv could not be started again";
    if (c.told.isEmpty())
        EXPECT_FALSE(output.contains(told)) << output.toStdString();
    else
        EXPECT_TRUE(output.contains(told + c.told)) << output.toStdString();
}

// A service that was stopped beforehand must show no change at all, so its history is the single
// entry "stopped". The 1058 set as the fault of the start call returns in the message. The 1053 is
// not set by the case: it is reported when the start hangs past its wait hint of 2000 ms, and the
// service stays in "start pending".
INSTANTIATE_TEST_SUITE_P(
    , ServicesAtTheEnd,
    testing::Values(
        ServiceAtTheEnd{"StoppedBeforeTheRun",
                        {.name = L"audiosrv", .state = sim::ServiceState::Stopped},
                        {"stopped"}},
        ServiceAtTheEnd{"StartRefused",
                        {.name = L"audiosrv",
                         .faults = {{.call = sim::ServiceFault::Call::Start, .error = 1058}}},
                        {"running", "stop pending", "stopped"},
                        " (system error 1058)"},
        ServiceAtTheEnd{
            "StartPendingPastItsWaitHint",
            {.name = L"audiosrv", .waitHintMs = 2000, .hangs = sim::ServiceSetup::Hang::Start},
            {"running", "stop pending", "stopped", "start pending"},
            " (system error 1053)"}),
    [](const auto& info) { return info.param.name; });

TEST_F(AudioSystem, DefaultsNamedAsWindowsNamesThemComeBack) {
    MachineBuilder machine = headsetMachine();
    machine.addEndpoint({.id = L"rt", .name = L"Speakers (Realtek(R) Audio)"});
    machine.addEndpoint(headsetDefault(L"hs", L"Headphones (Orvane Headset One)"));
    machine.addEndpoint(
        {.id = L"array", .name = L"Microphone Array (Realtek(R) Audio)", .flow = captureFlow});
    machine.addEndpoint(headsetDefault(L"mic", L"Microphone (Orvane Headset One)", captureFlow));
    const QString output = runOn(machine);
    EXPECT_TRUE(output.contains("Finished: success")) << output.toStdString();
    const QJsonObject state = finalState();
    const QJsonObject audio = state["audio"].toObject();
    EXPECT_EQ(audio["defaults"], audio["initialDefaults"]);
    // The comparison above only says that nothing changed between beginning and end. The two IDs
    // pin down that the defaults in question were the headset's, which had left in between.
    EXPECT_EQ(audio["defaults"]["render"]["console"]["id"].toString(), "hs");
    EXPECT_EQ(audio["defaults"]["capture"]["communications"]["id"].toString(), "mic");
}

// The headset's endpoints give way to new ones as it leaves, as on its reinstallation, and
// Windows numbers their names; the defaults moved to the first built-in endpoints meanwhile.
// The numbered names find the headset's endpoints again, and the first word they share with
// the built-in ones chooses none of those.
TEST_F(AudioSystem, DefaultsComeBackToEndpointsWindowsRenamed) {
    MachineBuilder machine = headsetMachine();
    machine.addEndpoint({.id = L"rt", .name = L"Speakers (Realtek(R) Audio)"});
    machine.addEndpoint(headsetDefault(L"hs", L"Headphones (Orvane Headset One)"));
    // Takes the place of "hs" when the headset leaves. The old ID does not come back, so only the
    // name can lead to this endpoint, and it differs from the old one by the "2- " after the
    // bracket.
    machine.addEndpoint({.id = L"hs2",
                         .name = L"Headphones (2- Orvane Headset One)",
                         .device = "headset",
                         .replaces = L"hs"});
    // Shares the word "Microphone" with the headset's endpoint and is added before it, so a search
    // content with the first word would settle on this one.
    machine.addEndpoint({.id = L"webcam", .name = L"Microphone (USB Webcam)", .flow = captureFlow});
    machine.addEndpoint(headsetDefault(L"mic", L"Microphone (Orvane Headset One)", captureFlow));
    machine.addEndpoint(
        {.id = L"array", .name = L"Microphone (Realtek(R) Audio)", .flow = captureFlow});
    machine.addEndpoint({.id = L"mic2",
                         .name = L"Microphone (2- Orvane Headset One)",
                         .flow = captureFlow,
                         .device = "headset",
                         .replaces = L"mic"});
    const QString output = runOn(machine);
    EXPECT_TRUE(output.contains("Finished: success")) << output.toStdString();
    const QJsonObject state = finalState();
    const QJsonObject defaults = state["audio"]["defaults"].toObject();
    // The state is not compared with the initial defaults here, because the endpoints have new
    // IDs. All three roles are checked for both directions, and the role is printed with a
    // failure.
    for (const char* role : {"console", "multimedia", "communications"}) {
        EXPECT_EQ(defaults["render"][role]["id"].toString(), "hs2") << role;
        EXPECT_EQ(defaults["capture"][role]["id"].toString(), "mic2") << role;
    }
}

} // namespace
