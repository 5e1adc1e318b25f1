#include "tests/e2e/WirelessSetRun.h"
#include "testsupport/qt/EventLoop.h"

#include <QJsonDocument>

#include <csignal>
#include <vector>

namespace {

constexpr std::uint32_t eepromPatchAddress = 0x800;

QByteArray patchData() {
    QByteArray bytes(4096, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

enum class Moment { BeforeStart, WhileTheChipIsWritten, AfterTheRun };

struct OutsideEnd {
    const char* name;
    Moment moment;
    // Sent to the process that many times; 0: the host's "abort" instead, what the signals must
    // match.
    int signal;
    int count = 1;
    // Then again every few milliseconds until the process has ended.
    bool repeated = false;
};

void PrintTo(const OutsideEnd& end, std::ostream* out) {
    *out << end.name;
}

// A Conexant headset: its EEPROM is written inside the audio service's stop, so an end that comes
// while the chip is written comes while the service is stopped.
class ConexantHeadsetEnd : public WirelessSetRun {
protected:
    ConexantHeadsetEnd() { chipManufacturer = "conexant"; }

    void SetUp() override {
        const QByteArray data = patchData();
        ASSERT_TRUE(writeS37Patch(testsupport::orvaneVendorId, testsupport::headsetProductId,
                                  eepromPatchAddress,
                                  std::vector<std::uint8_t>(data.begin(), data.end())));
    }

    static testsupport::MachineBuilder headsetMachine(double clockSpeed) {
        testsupport::MachineBuilder machine(clockSpeed);
        machine.settings().stateFile = "state.json";
        testsupport::ConexantChipSetup chip;
        chip.kind = "cx2070x";
        chip.memories[0].blocks = {{0, {0x4C, 0x08}}};
        machine.add(testsupport::conexantDevice("headset", chip));
        machine.addService({.name = L"audiosrv", .stopUs = 0, .startUs = 0});
        machine.addEndpoint(testsupport::headsetDefault(L"hs", L"Orvane Headset One"));
        machine.addEndpoint({.id = L"rt", .name = L"Realtek High Definition Audio"});
        return machine;
    }

    // What the EEPROM holds where the patch goes.
    QByteArray patchedRange() const {
        const QJsonObject chip = end().chip("headset");
        const QByteArray eeprom =
            QByteArray::fromHex(chip["memories"]["0"]["hex"].toString().toLatin1());
        return eeprom.mid(eepromPatchAddress, patchData().size());
    }
};

// The write's waits on the machine's clock give the host the time to see its progress.
class EndRequests : public ConexantHeadsetEnd, public testing::WithParamInterface<OutsideEnd> {
protected:
    void SetUp() override {
        ConexantHeadsetEnd::SetUp();
        writeMachine(headsetMachine(50));
    }

    // Polls until the chip is being written: a progress short of its end, before any "Finished: "
    // line. False when the write was not seen under way.
    static bool waitForTheWrite(TestHost& host, QList<QByteArray>& received) {
        const QByteArray progress =
            "Progress: " + QByteArray::number(testsupport::headsetProductId) + ' ';
        bool writing = false;
        waitUntil(
            [&] {
                for (const QByteArray& message : host.requestMessages()) {
                    received << message;
                    if (message.startsWith("Finished: "))
                        return true;
                    const int value = message.mid(progress.size()).toInt();
                    writing = message.startsWith(progress) && value > 0 && value < 100;
                    if (writing)
                        return true;
                }
                return false;
            },
            30000);
        return writing;
    }

    // True once the process has ended.
    static bool endFromOutside(QProcess& sonoflash, TestHost& host) {
        const OutsideEnd& end = GetParam();
        if (end.signal == 0)
            host.sendCommand("abort");
        for (int i = 0; i < end.count; ++i)
            ::kill(pid_t(sonoflash.processId()), end.signal);
        if (!end.repeated)
            return sonoflash.waitForFinished(30000);
        for (int i = 0; i < 6000; ++i) {
            if (sonoflash.waitForFinished(5))
                return true;
            ::kill(pid_t(sonoflash.processId()), end.signal);
        }
        return false;
    }
};

// An end from outside goes as "abort" goes: a chip being written is finished, the audio service
// runs again, the default endpoints are back, the state is written, and the exit code is -2.
TEST_P(EndRequests, EndTheProgramAsAnAbortDoes) {
    const OutsideEnd& p = GetParam();
    TestHost host;
    QProcess sonoflash;
    ASSERT_TRUE(startSonoflash(
        sonoflash, host,
        target("host", testsupport::headsetProductId, pathOf(testsupport::headsetProductId))));
    QList<QByteArray> received;
    if (p.moment == Moment::WhileTheChipIsWritten) {
        host.sendCommand("start");
        ASSERT_TRUE(waitForTheWrite(host, received)) << received.join('\n').toStdString();
    } else if (p.moment == Moment::AfterTheRun) {
        host.sendCommand("start");
        received = host.pollUntil("Finished: ", 30000);
        ASSERT_EQ(received.last(), "Finished: success") << received.join('\n').toStdString();
    }
    ASSERT_TRUE(endFromOutside(sonoflash, host));
    EXPECT_EQ(sonoflash.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sonoflash.exitCode(), 254);

    const QJsonObject state = finalState();
    ASSERT_FALSE(state.isEmpty());
    EXPECT_EQ(state["services"]["audiosrv"]["state"].toString(), "running");
    EXPECT_EQ(state["services"]["audiosrv"]["stopControls"].toInt(),
              p.moment == Moment::BeforeStart ? 0 : 1);
    EXPECT_EQ(state["audio"]["defaults"], state["audio"]["initialDefaults"]);
    EXPECT_EQ(deviceState("headset")["violations"].toArray().size(), 0)
        << QJsonDocument(deviceState("headset")["violations"].toArray()).toJson().toStdString();
    // Whole or untouched, never half-written.
    if (p.moment == Moment::BeforeStart)
        EXPECT_EQ(patchedRange(), QByteArray(patchData().size(), char(0xFF)));
    else
        EXPECT_EQ(patchedRange(), patchData());
}

INSTANTIATE_TEST_SUITE_P(
    , EndRequests,
    testing::Values(
        OutsideEnd{"SigintBeforeStart", Moment::BeforeStart, SIGINT},
        OutsideEnd{"AbortWhileTheChipIsWritten", Moment::WhileTheChipIsWritten, 0},
        OutsideEnd{"SigtermWhileTheChipIsWritten", Moment::WhileTheChipIsWritten, SIGTERM},
        // The second one changes nothing: the ending is never cut short.
        OutsideEnd{"TwoSigtermsWhileTheChipIsWritten", Moment::WhileTheChipIsWritten, SIGTERM, 2},
        OutsideEnd{"SigtermsUntilTheEndWhileTheChipIsWritten", Moment::WhileTheChipIsWritten,
                   SIGTERM, 1, true},
        OutsideEnd{"SigintsUntilTheEndBeforeStart", Moment::BeforeStart, SIGINT, 1, true},
        OutsideEnd{"SigtermAfterTheRun", Moment::AfterTheRun, SIGTERM}),
    [](const auto& info) { return info.param.name; });

// The headset stops answering halfway through its patch, and the host aborts. Once the program
// is asked to end, a write the headset does not complete is not sent again: the program gives
// the EEPROM up as not written and restores the PC at once, instead of re-sending every stalled
// write for seconds. On a clock in real time, so that the abort comes while the writes stall.
TEST_F(ConexantHeadsetEnd, GivesUpAStalledDeviceOnceAskedToEnd) {
    testsupport::MachineBuilder machine = headsetMachine(1);
    machine.device("headset").setup.faults = {{.effect = sim::Fault::Effect::Stall,
                                               .requests = sim::RequestKind::Write,
                                               .count = 100000,
                                               .skip = 100}};
    writeMachine(machine);
    TestHost host;
    QProcess sonoflash;
    ASSERT_TRUE(startSonoflash(
        sonoflash, host,
        target("host", testsupport::headsetProductId, pathOf(testsupport::headsetProductId))));
    host.sendCommand("start");
    const QList<QByteArray> received = host.pollUntil("ProgressRange: ", 30000);
    ASSERT_TRUE(received.contains(
        "ProgressRange: " + QByteArray::number(testsupport::headsetProductId) + " 0 100"))
        << received.join('\n').toStdString();
    host.sendCommand("abort");
    ASSERT_TRUE(sonoflash.waitForFinished(60000));
    EXPECT_EQ(sonoflash.exitCode(), 254);
    EXPECT_TRUE(QString::fromLocal8Bit(sonoflash.readAllStandardError())
                    .contains("FAILED to handle patch file"));

    const QJsonObject state = finalState();
    ASSERT_FALSE(state.isEmpty());
    EXPECT_EQ(state["services"]["audiosrv"]["state"].toString(), "running");
    EXPECT_EQ(state["audio"]["defaults"], state["audio"]["initialDefaults"]);
    EXPECT_NE(patchedRange(), patchData());
    // A stalled write is issued again up to 50 times before the library gives up by itself; an
    // end asked for while the writes stall stops that, whatever came before it.
    EXPECT_LT(deviceState("headset")["stalledRequests"].toInt(), 51);
}

} // namespace
