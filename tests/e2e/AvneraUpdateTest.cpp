#include "tests/support/EventLoop.h"
#include "tests/support/TestHost.h"
#include "tools/avnera-package/AvneraImageBuilder.h"
#include "tools/avnera-package/AvneraPackageWriter.h"
#include "tools/avnera-package/HexImageText.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr unsigned basePid = 0x0A4F;    // 2639, the host device of the wireless set
constexpr unsigned headsetPid = 0x0A50; // 2640, its client device
constexpr int imageSize = 8192 + 300;

// Its records, then bytes that differ from erased memory, so that every unit shows in the chip.
QByteArray image(unsigned pid, const char* role) {
    QByteArray bytes = AvneraImageBuilder()
                           .addVersionRecord("2.4.1", role)
                           .addDeviceDescriptorRecord(0x0C, 0x3F2A, quint16(pid))
                           .build();
    for (int i = int(bytes.size()); i < imageSize; ++i)
        bytes.append(char(i % 251));
    return bytes;
}

// One Avnera device of the set; `chip` adds fields to its chip (faults), `fields` to the device.
QString device(const char* name, unsigned pid, int chipId, const char* role,
               const QString& chip = {}, const QString& fields = {}) {
    return QStringLiteral(R"({"name": "%1", "vendorId": "0x3F2A", "productId": %2,
        "interfaces": [{"number": 3, "collections": [{"featureReportLength": 263}]}],
        "chip": {"kind": "avnera", "chipId": %3, "revision": 3, "role": "%4" %5} %6})")
        .arg(name)
        .arg(pid)
        .arg(chipId)
        .arg(role, chip.isEmpty() ? QString() : ", " + chip,
             fields.isEmpty() ? QString() : ", " + fields);
}

// A wireless set on a simulated PC, a package for it, and the runs of a host against them.
class AvneraUpdate : public testing::Test {
protected:
    void writeMachine(double clockSpeed, const QString& baseChip = {},
                      const QString& headsetChip = {}, const QString& baseFields = {}) {
        const QString json =
            QStringLiteral(R"({"clockSpeed": %1, "stateFile": "state.json", "devices": [%2, %3],
                "services": [{"name": "audiosrv", "stopMs": 300, "startMs": 300}],
                "endpoints": [{"id": "hs", "name": "Orvane Headset One", "device": "headset",
                               "defaultFor": ["console", "multimedia", "communications"]},
                              {"id": "rt", "name": "Realtek High Definition Audio"}]})")
                .arg(clockSpeed)
                .arg(device("base", basePid, 12, "host", baseChip, baseFields),
                     device("headset", headsetPid, 13, "client", headsetChip));
        QFile file(scenarioPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json.toUtf8());
    }

    void SetUp() override {
        ASSERT_TRUE(writeAvneraPackage(
            packagePath(), {{"base-256B.ef", hexImageText(image(basePid, "host"))},
                            {"headset-256B.ef", hexImageText(image(headsetPid, "client"))}}));
    }

    QString scenarioPath() const { return folder.filePath("machine.json"); }
    QString packagePath() const { return folder.filePath("firmware.zip"); }

    // The HID path under which the scenario's device appears.
    QString pathOf(unsigned pid) const {
        QProcess tool;
        tool.start(SCENARIO_PATHS_EXECUTABLE, {scenarioPath(), "3f2a", QString::number(pid, 16)});
        tool.waitForFinished(10000);
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }

    QStringList target(const char* role, unsigned pid, const QString& path) const {
        return {QStringLiteral("-%1-path").arg(role), path,
                QStringLiteral("-%1-vid").arg(role),  "3f2a",
                QStringLiteral("-%1-pid").arg(role),  QString::number(pid, 16)};
    }

    QStringList wirelessSet() const {
        return target("host", basePid, pathOf(basePid)) +
               target("client", headsetPid, pathOf(headsetPid));
    }

    QStringList sonoflashOptions(const QStringList& targets) const {
        return targets + QStringList{"-chipManufacturer", "avnera", "-firmware", packagePath()};
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SONOFLASH_MACHINE", scenarioPath());
        return environment;
    }

    struct HostRun {
        int exitCode = -1;
        QStringList messages; // what the host received
        QString output;
        QString console; // sonoflash's own console output
    };

    // The host stand-in drives one run; its options take two dashes.
    HostRun runHost(const QStringList& targets, const QStringList& hostOptions = {}) const {
        QStringList arguments{"--verbose"};
        for (const QString& option : sonoflashOptions(targets))
            arguments << (option.startsWith('-') ? "-" + option : option);
        QProcess host;
        host.setProcessEnvironment(environment());
        host.start(SONOFLASH_HOST_EXECUTABLE, arguments + hostOptions);
        HostRun run;
        if (!host.waitForFinished(60000))
            return run;
        run.exitCode = host.exitCode();
        run.output = QString::fromLocal8Bit(host.readAllStandardOutput());
        run.console = QString::fromLocal8Bit(host.readAllStandardError());
        for (const QString& line : run.output.split('\n')) {
            if (line.startsWith("> "))
                run.messages << line.mid(2);
        }
        return run;
    }

    QJsonObject finalState() const {
        QFile file(folder.filePath("state.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }

    QJsonObject deviceState(const char* name) const {
        for (const QJsonValue entry : finalState()["devices"].toArray()) {
            if (entry["name"].toString() == name)
                return entry.toObject();
        }
        return {};
    }

    static int count(const QStringList& messages, const QString& prefix) {
        return int(std::count_if(messages.begin(), messages.end(),
                                 [&](const QString& m) { return m.startsWith(prefix); }));
    }

    QTemporaryDir folder;
};

TEST_F(AvneraUpdate, ProgramsBothDevicesOfAWirelessSet) {
    writeMachine(50);
    const HostRun run = runHost(wirelessSet());
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("sonoflash exited with code 0"));
    EXPECT_EQ(count(run.messages, "Finished: "), 1);
    EXPECT_TRUE(run.messages.contains("Finished: success"));
    for (const auto& [name, pid, role] :
         {std::tuple{"base", basePid, "host"}, std::tuple{"headset", headsetPid, "client"}}) {
        // 2 full units and one of 300 bytes: 2 * 21 + 9 + (1 + 5 + 1)
        EXPECT_TRUE(run.messages.contains(QStringLiteral("ProgressRange: %1 0 58").arg(pid)));
        EXPECT_TRUE(run.messages.contains(QStringLiteral("Progress: %1 58").arg(pid)));
        const QJsonObject state = deviceState(name);
        EXPECT_EQ(state["violations"].toArray().size(), 0) << name;
        const QString memory = state["chip"]["memory"]["hex"].toString();
        EXPECT_TRUE(memory.startsWith(QString::fromLatin1(image(pid, role).toHex()))) << name;
        EXPECT_EQ(state["chip"]["mode"].toString(), "normal") << name;
    }
    // The headset's endpoints went away with it into its bootloader; the defaults are back.
    const QJsonObject state = finalState();
    EXPECT_EQ(state["services"]["audiosrv"]["state"].toString(), "running");
    EXPECT_EQ(state["services"]["audiosrv"]["stopControls"].toInt(), 1);
    EXPECT_EQ(state["audio"]["defaults"], state["audio"]["initialDefaults"]);
    EXPECT_EQ(state["audio"]["defaults"]["render"]["console"]["id"].toString(), "hs");
}

TEST_F(AvneraUpdate, AnAbsentDeviceFailsWithItsProductId) {
    writeMachine(50);
    const HostRun run = runHost(target("host", basePid, "\\\\?\\hid#vid_3f2a&pid_0a4f#absent"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.messages.contains("stderr: FlashingError: 2639 401"));
    EXPECT_TRUE(run.messages.contains("Finished: were some errors"));
}

TEST_F(AvneraUpdate, ABootloaderThatNeverComesGivesUpAfterItsWait) {
    writeMachine(50, R"("awayMs": 600000)");
    const HostRun run = runHost(target("host", basePid, pathOf(basePid)));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.messages.filter("FlashingError").size(), 1);
    EXPECT_TRUE(run.messages.contains("stderr: FlashingError: 2639 401"));
    EXPECT_TRUE(run.console.contains("Flashing device removed because of timer event"))
        << run.console.toStdString();
}

TEST_F(AvneraUpdate, ADeviceUnpluggedWhileProgrammedFailsOnce) {
    writeMachine(50, R"("unplugAfterPackets": 10)");
    const HostRun run = runHost(target("host", basePid, pathOf(basePid)));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.messages.filter("FlashingError").size(), 1);
    EXPECT_TRUE(run.messages.contains("stderr: FlashingError: 2639 401"));
    EXPECT_EQ(deviceState("base")["chip"].toObject()["packets"].toInt(), 10);
}

TEST_F(AvneraUpdate, AVetoedRemovalWhileProgrammedLeavesTheRunOnTheReopenedDevice) {
    // 59 reports program the base; the 30th is in the middle of the download. A slower clock
    // leaves the bootloader's wait room on a loaded machine.
    writeMachine(20, {}, {}, R"("removalRequestAfterReports": 30, "vetoesRemoval": true)");
    const HostRun run = runHost(target("host", basePid, pathOf(basePid)));
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.messages.contains("Finished: success"));
    EXPECT_TRUE(run.messages.contains("stderr: DD: DBT_DEVICEQUERYREMOVEFAILED"))
        << run.output.toStdString();
    const QJsonObject state = deviceState("base");
    EXPECT_EQ(state["removalRequests"].toArray(), QJsonArray{"refused"});
    EXPECT_EQ(state["violations"].toArray().size(), 0);
    const QString memory = state["chip"]["memory"]["hex"].toString();
    EXPECT_TRUE(memory.startsWith(QString::fromLatin1(image(basePid, "host").toHex())));
}

TEST_F(AvneraUpdate, AHostDeviceThatCannotBeOpenedEndsTheRunTwice) {
    writeMachine(50);
    TestHost host;
    QProcess sonoflash;
    sonoflash.setProcessEnvironment(environment());
    sonoflash.start(SONOFLASH_EXECUTABLE,
                    sonoflashOptions(target("host", basePid, "\\\\?\\hid#absent") +
                                     target("client", headsetPid, pathOf(headsetPid))) +
                        QStringList{"-ruvoserver-id", host.commandServerName(), "-updserver-id",
                                    host.messageServerName()});
    ASSERT_TRUE(host.acceptCommandConnection());
    ASSERT_TRUE(host.connectToMessages());
    host.sendCommand("start");
    QList<QByteArray> messages;
    waitUntil(
        [&] {
            messages += host.requestMessages();
            return messages.count("Finished: were some errors") == 2;
        },
        30000);
    EXPECT_EQ(messages.count("Finished: were some errors"), 2);
    EXPECT_TRUE(messages.contains("stderr: FlashingError: 2639 401"));
    EXPECT_TRUE(messages.contains("Progress: 2640 58"));
    host.sendCommand("close");
    ASSERT_TRUE(sonoflash.waitForFinished(10000));
    EXPECT_EQ(sonoflash.exitCode(), 0);
}

TEST_F(AvneraUpdate, TheHostWaitsForTheClientAfterAnEarlyFinish) {
    writeMachine(50);
    const HostRun run = runHost(target("host", basePid, "\\\\?\\hid#absent") +
                                target("client", headsetPid, pathOf(headsetPid)));
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_EQ(count(run.messages, "Finished: were some errors"), 2) << run.output.toStdString();
    EXPECT_TRUE(run.messages.contains(QStringLiteral("Progress: %1 58").arg(headsetPid)));
    const QJsonObject state = deviceState("headset");
    const QString memory = state["chip"]["memory"]["hex"].toString();
    EXPECT_TRUE(memory.startsWith(QString::fromLatin1(image(headsetPid, "client").toHex())));
    EXPECT_EQ(state["chip"]["mode"].toString(), "normal");
}

TEST_F(AvneraUpdate, TheHostStopsWaitingForASilentClient) {
    // The base's opening attempts end after 20 s of the machine's clock, 4 s here; the headset's
    // bootloader never comes, and its wait keeps the program silent for another 30 s, 6 s here.
    writeMachine(5, {}, R"("awayMs": 600000)");
    const HostRun run = runHost(target("host", basePid, "\\\\?\\hid#absent") +
                                    target("client", headsetPid, pathOf(headsetPid)),
                                {"--silence-limit-ms", "500"});
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.console.contains(
        "no message from sonoflash for 500 ms while pid 0x0A50 had not ended; closing"))
        << run.console.toStdString();
    EXPECT_TRUE(run.output.contains("sonoflash exited with code 0")) << run.output.toStdString();
    EXPECT_EQ(count(run.messages, "stderr: FlashingError: 2640"), 0);
}

TEST_F(AvneraUpdate, AbortInTheMiddleOfARunEndsWithMinusTwo) {
    writeMachine(1);
    const HostRun run =
        runHost(target("host", basePid, pathOf(basePid)), {"--abort-after-ms", "2500"});
    EXPECT_TRUE(run.output.contains("sonoflash exited with code 254")) << run.output.toStdString();
    EXPECT_GT(deviceState("base")["chip"].toObject()["packets"].toInt(), 0);
}

} // namespace
