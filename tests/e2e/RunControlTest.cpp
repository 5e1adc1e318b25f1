#include "tests/e2e/WirelessSetRun.h"
#include "testsupport/process/ProcessFigures.h"
#include "testsupport/qt/EventLoop.h"
#include "tools/hostlink/CommandFrame.h"

namespace {

using RunControl = WirelessSetRun;

int countOf(const QStringList& lines, const QString& line) {
    return int(lines.count(line));
}

QString audioServiceState(const QJsonObject& state) {
    return state["services"].toObject()["audiosrv"].toObject()["state"].toString();
}

int stopControls(const QJsonObject& state) {
    return state["services"].toObject()["audiosrv"].toObject()["stopControls"].toInt();
}

struct SecondStart {
    const char* name;
    // The message the host waits for after the first "start" before it sends the second; empty:
    // both in the same write, so that the second comes while the service is stopping.
    QByteArray awaited;
};

void PrintTo(const SecondStart& start, std::ostream* out) {
    *out << start.name;
}

class SecondStarts : public RunControl, public testing::WithParamInterface<SecondStart> {};

// A "start" while an update is in progress is ignored: one update, one stop and one start of
// the audio service.
TEST_P(SecondStarts, AreIgnoredWhileAnUpdateIsInProgress) {
    // A slow stop, so that the run is still stopping the service when the second "start" comes.
    testsupport::MachineBuilder machine = wirelessSet(20);
    audioService(machine).stopUs = 2'000'000;
    audioService(machine).startUs = 0;
    writeMachine(machine);
    TestHost host;
    QProcess sonoflash;
    ASSERT_TRUE(startSonoflash(sonoflash, host, target("host", basePid, pathOf(basePid))));
    QList<QByteArray> messages;
    if (GetParam().awaited.isEmpty()) {
        host.sendRaw(encodeCommand("start") + encodeCommand("start"));
    } else {
        host.sendCommand("start");
        messages = host.pollUntil(GetParam().awaited, 30000);
        host.sendCommand("start");
    }
    messages += host.pollUntil("Finished: ", 30000);
    EXPECT_TRUE(messages.contains("Finished: success"));
    EXPECT_TRUE(messages.contains(R"(stderr: Warning: An update is in progress; "start" ignored)"));
    host.sendCommand("close");
    ASSERT_TRUE(sonoflash.waitForFinished(30000));
    EXPECT_EQ(sonoflash.exitCode(), 0);
    const QJsonObject state = finalState();
    EXPECT_EQ(audioServiceState(state), "running");
    EXPECT_EQ(stopControls(state), 1);
    EXPECT_EQ(countOf(chipLog("base"), "exit"), 1);
    EXPECT_EQ(countOf(chipLog("base"), "reset"), 1);
    EXPECT_TRUE(baseProgrammed());
}

INSTANTIATE_TEST_SUITE_P(, SecondStarts,
                         testing::Values(SecondStart{"InTheSameWrite", {}},
                                         SecondStart{"DuringTheProgramming", "Progress: 2639 "}),
                         [](const auto& info) { return info.param.name; });

// Each run moves the defaults away while the headset is in its bootloader; each keeps them only
// from before the earlier run's keeper has set them back, never the built-in ones Windows chose.
TEST_F(RunControl, RunsInOneProcessEndWithTheDefaultsAsBeforeTheFirst) {
    testsupport::MachineBuilder machine = wirelessSet(20);
    machine.addEndpoint({.id = L"array",
                         .name = L"Microphone Array (Realtek(R) Audio)",
                         .flow = testsupport::captureFlow});
    machine.addEndpoint(
        testsupport::headsetDefault(L"mic", L"Orvane Headset One", testsupport::captureFlow));
    writeMachine(machine);
    TestHost host;
    QProcess sonoflash;
    ASSERT_TRUE(startSonoflash(sonoflash, host, wirelessSet()));
    for (int run = 0; run < 3; ++run) {
        host.sendCommand("start");
        const QList<QByteArray> messages = host.pollUntil("Finished: ", 30000);
        ASSERT_TRUE(messages.contains("Finished: success")) << run;
    }
    host.sendCommand("close");
    ASSERT_TRUE(sonoflash.waitForFinished(30000));
    EXPECT_EQ(sonoflash.exitCode(), 0);
    const QJsonObject state = finalState();
    const QJsonObject audio = state["audio"].toObject();
    EXPECT_EQ(audio["defaults"], audio["initialDefaults"]);
    EXPECT_EQ(audio["defaults"]["capture"]["console"]["id"].toString(), "mic");
    EXPECT_EQ(stopControls(state), 3);
    EXPECT_EQ(audioServiceState(state), "running");
}

TEST_F(RunControl, AStartBehindAnAbortIsNotObeyed) {
    writeMachine(20);
    TestHost host;
    QProcess sonoflash;
    ASSERT_TRUE(startSonoflash(sonoflash, host, target("host", basePid, pathOf(basePid))));
    host.sendRaw(encodeCommand("abort") + encodeCommand("start"));
    ASSERT_TRUE(sonoflash.waitForFinished(30000));
    EXPECT_EQ(sonoflash.exitCode(), 254);
    const QJsonObject state = finalState();
    EXPECT_EQ(stopControls(state), 0);
    EXPECT_EQ(chipLog("base"), QStringList());
}

struct AbortDuringTheStop {
    const char* name;
    // Sent before the "abort".
    QByteArray bytes;
};

void PrintTo(const AbortDuringTheStop& abort, std::ostream* out) {
    *out << abort.name;
}

class AbortsDuringASlowStop : public RunControl,
                              public testing::WithParamInterface<AbortDuringTheStop> {};

// An abort while the audio service takes its time to stop: the program ends, and the service
// runs again. Bytes that no command could fit would swallow the "abort" behind them until the
// host hung up: the link is broken, and the program ends as when the host is lost.
TEST_P(AbortsDuringASlowStop, LeaveTheServiceRunning) {
    testsupport::MachineBuilder machine = wirelessSet(20);
    audioService(machine).stopUs = 12'000'000;
    audioService(machine).startUs = 0;
    audioService(machine).waitHintMs = 3000;
    writeMachine(machine);
    TestHost host;
    QProcess sonoflash;
    ASSERT_TRUE(startSonoflash(sonoflash, host, target("host", basePid, pathOf(basePid))));
    // In one write, so that the abort comes before the stop can have ended, however slow the
    // machine.
    host.sendRaw(encodeCommand("start") + GetParam().bytes + encodeCommand("abort"));
    ASSERT_TRUE(sonoflash.waitForFinished(30000));
    EXPECT_EQ(sonoflash.exitCode(), 254);
    const QJsonObject state = finalState();
    EXPECT_EQ(audioServiceState(state), "running");
    EXPECT_EQ(state["audio"].toObject()["defaults"], state["audio"].toObject()["initialDefaults"]);
    EXPECT_EQ(chipLog("base"), QStringList());
}

INSTANTIATE_TEST_SUITE_P(, AbortsDuringASlowStop,
                         testing::Values(AbortDuringTheStop{"Abort", {}},
                                         AbortDuringTheStop{"BehindAHeaderClaimingFourGigabytes",
                                                            QByteArray("\xFF\xFF\xFF\xF0", 4)},
                                         AbortDuringTheStop{"BehindAStrayPartialHeader",
                                                            QByteArray(2, '\0')}),
                         [](const auto& info) { return info.param.name; });

struct Preparation {
    const char* name;
    // Fields added to the base's chip.
    QJsonObject chip;
    std::vector<sim::Fault> faults;
    bool absent;
};

void PrintTo(const Preparation& preparation, std::ostream* out) {
    *out << preparation.name;
}

class AbortedPreparations : public RunControl, public testing::WithParamInterface<Preparation> {};

// On a slow clock the retries would take 80 s, longer than the host waits, and a request the
// device never answers would wait for ever: an abort ends them.
TEST_P(AbortedPreparations, EndWithoutWaitingForTheirRetries) {
    // The audio service stops at once, so that the abort comes during the retries.
    testsupport::MachineBuilder machine = wirelessSet(0.25);
    testsupport::DeviceEntry& base = machine.device("base");
    testsupport::addChipFields(base, GetParam().chip);
    base.setup.faults = GetParam().faults;
    audioService(machine).stopUs = 0;
    audioService(machine).startUs = 0;
    writeMachine(machine);
    const QString path = GetParam().absent ? absentBasePath : pathOf(basePid);
    const HostRun run = runHost(target("host", basePid, path), {"--abort-after-ms", "3000"});
    EXPECT_TRUE(run.output.contains("sonoflash exited with code 254")) << run.output.toStdString();
    const QJsonObject state = finalState();
    EXPECT_EQ(audioServiceState(state), "running");
    EXPECT_EQ(deviceState("base")["chip"].toObject()["mode"].toString(), "normal");
}

INSTANTIATE_TEST_SUITE_P(
    , AbortedPreparations,
    testing::Values(Preparation{"OpeningAnAbsentDevice", {}, {}, true},
                    Preparation{"ExitCommandRefused", {{"refuse", QJsonArray{"exit"}}}, {}, false},
                    Preparation{"ExitCommandUnanswered",
                                {},
                                {{.effect = sim::Fault::Effect::Stall,
                                  .requests = sim::RequestKind::Feature}},
                                false}),
    [](const auto& info) { return info.param.name; });

// The host dies in the middle of the programming: the program notices, lets the chip be
// finished and leaves the PC as it found it.
TEST_F(RunControl, AHostThatDiesEndsTheProgram) {
    writeMachine(20);
    QStringList arguments{"--verbose"};
    for (const QString& option : sonoflashOptions(target("host", basePid, pathOf(basePid))))
        arguments << (option.startsWith('-') ? "-" + option : option);
    QProcess host;
    host.setProcessEnvironment(environment());
    host.start(SONOFLASH_HOST_EXECUTABLE, arguments);
    QString output;
    ASSERT_TRUE(waitUntil(
        [&] {
            output += QString::fromLocal8Bit(host.readAllStandardOutput());
            return output.contains("> Progress: 2639 10");
        },
        30000))
        << output.toStdString();
    host.kill();
    ASSERT_TRUE(host.waitForFinished(10000));

    // Written whole as the process ends.
    QJsonObject state;
    ASSERT_TRUE(waitUntil([&] { return !(state = finalState()).isEmpty(); }, 30000));
    EXPECT_EQ(audioServiceState(state), "running");
    EXPECT_EQ(state["audio"].toObject()["defaults"], state["audio"].toObject()["initialDefaults"]);
    EXPECT_TRUE(baseProgrammed());
}

struct BrokenLink {
    const char* name;
    QString commandServer;
    QString messageServer;
    const char* reason;
};

void PrintTo(const BrokenLink& link, std::ostream* out) {
    *out << link.name;
}

class BrokenLinks : public RunControl, public testing::WithParamInterface<BrokenLink> {};

// Without its link to the host nothing can drive the program: it ends with -1 and says why.
TEST_P(BrokenLinks, EndTheProgramWithMinusOne) {
    writeMachine(50);
    TestHost host;
    const BrokenLink& p = GetParam();
    QProcess sonoflash;
    sonoflash.setProcessEnvironment(environment());
    sonoflash.start(
        SONOFLASH_EXECUTABLE,
        sonoflashOptions(target("host", basePid, pathOf(basePid))) +
            QStringList{"-ruvoserver-id",
                        p.commandServer.isEmpty() ? host.commandServerName() : p.commandServer,
                        "-updserver-id",
                        p.messageServer.isEmpty() ? host.messageServerName() : p.messageServer});
    ASSERT_TRUE(sonoflash.waitForFinished(30000));
    EXPECT_EQ(sonoflash.exitCode(), 255);
    const QString console = QString::fromLocal8Bit(sonoflash.readAllStandardError());
    EXPECT_TRUE(console.contains(p.reason)) << console.toStdString();
}

INSTANTIATE_TEST_SUITE_P(, BrokenLinks,
                         testing::Values(BrokenLink{"NoCommandServer",
                                                    "sonoflash-test-nobody-listens",
                                                    {},
                                                    "Cannot connect to the host's command server"},
                                         BrokenLink{"MessageServerNameTooLong",
                                                    {},
                                                    QString(300, 'm'),
                                                    "Cannot listen as the message server"}),
                         [](const auto& info) { return info.param.name; });

// What a client writes into the message channel is not kept.
TEST_F(RunControl, BytesWrittenIntoTheMessageChannelAreDropped) {
    writeMachine(50);
    TestHost host;
    QProcess sonoflash;
    // Under AddressSanitizer freed memory is held back in quarantine, which would count here.
    QProcessEnvironment withoutQuarantine = environment();
    withoutQuarantine.insert("ASAN_OPTIONS",
                             withoutQuarantine.value("ASAN_OPTIONS") + ":quarantine_size_mb=1");
    ASSERT_TRUE(startSonoflash(sonoflash, host, target("host", basePid, pathOf(basePid)),
                               withoutQuarantine));
    QList<QByteArray> batch;
    ASSERT_TRUE(host.nextBatch(batch));
    const qint64 before = ProcessFigures::of(sonoflash.processId()).residentKilobytes;
    ASSERT_GT(before, 0);

    QLocalSocket writer;
    writer.connectToServer(host.messageServerName());
    ASSERT_TRUE(writer.waitForConnected(10000));
    const QByteArray chunk(1 << 20, 'x');
    for (int i = 0; i < 64; ++i) {
        writer.write(chunk);
        ASSERT_TRUE(waitUntil([&] { return writer.bytesToWrite() == 0; }, 30000));
    }
    EXPECT_LT(ProcessFigures::of(sonoflash.processId()).residentKilobytes - before, 32 * 1024);
    host.sendCommand("close");
    ASSERT_TRUE(sonoflash.waitForFinished(30000));
    EXPECT_EQ(sonoflash.exitCode(), 0);
}

} // namespace
