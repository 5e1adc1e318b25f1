#pragma once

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

#include <algorithm>

// A wireless set (base and headset, each with an Avnera chip) on a simulated PC, a package for
// it, and the runs of a host against them.

inline constexpr unsigned basePid = 0x0A4F;    // 2639, the host device of the wireless set
inline constexpr unsigned headsetPid = 0x0A50; // 2640, its client device
inline constexpr int imageSize = 8192 + 300;

// Its records, then bytes that differ from erased memory, so that every unit shows in the chip.
inline QByteArray image(unsigned pid, const char* role) {
    QByteArray bytes = AvneraImageBuilder()
                           .addVersionRecord("2.4.1", role)
                           .addDeviceDescriptorRecord(0x0C, 0x3F2A, quint16(pid))
                           .build();
    for (int i = int(bytes.size()); i < imageSize; ++i)
        bytes.append(char(i % 251));
    return bytes;
}

// One Avnera device of the set; `chip` adds fields to its chip (faults), `fields` to the device.
inline QString device(const char* name, unsigned pid, int chipId, const char* role,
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
class WirelessSetRun : public testing::Test {
protected:
    // `others` are further devices, each with its comma in front; `audioService` replaces the
    // audio service's stop and start times.
    void writeMachine(double clockSpeed, const QString& baseChip = {},
                      const QString& headsetChip = {}, const QString& baseFields = {},
                      const QString& others = {},
                      const QString& audioService = R"("stopMs": 300, "startMs": 300)") {
        const QString json =
            QStringLiteral(R"({"clockSpeed": %1, "stateFile": "state.json", "devices": [%2, %3 %4],
                "services": [{"name": "audiosrv", %5}],
                "endpoints": [{"id": "hs", "name": "Orvane Headset One", "device": "headset",
                               "defaultFor": ["console", "multimedia", "communications"]},
                              {"id": "rt", "name": "Realtek High Definition Audio"}]})")
                .arg(clockSpeed)
                .arg(device("base", basePid, 12, "host", baseChip, baseFields),
                     device("headset", headsetPid, 13, "client", headsetChip), others)
                .arg(audioService);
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

    // Starts sonoflash for `targets` against `host` and waits until it is connected; an empty
    // `processEnvironment` stands for environment().
    bool startSonoflash(QProcess& sonoflash, TestHost& host, const QStringList& targets,
                        const QProcessEnvironment& processEnvironment = {}) const {
        sonoflash.setProcessEnvironment(processEnvironment.isEmpty() ? environment()
                                                                     : processEnvironment);
        sonoflash.start(SONOFLASH_EXECUTABLE,
                        sonoflashOptions(targets) +
                            QStringList{"-ruvoserver-id", host.commandServerName(), "-updserver-id",
                                        host.messageServerName()});
        return host.acceptCommandConnection() && host.connectToMessages();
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

    // The base's memory holds its image.
    bool baseProgrammed() const {
        const QJsonObject chip = deviceState("base")["chip"].toObject();
        const QString memory = chip["memory"].toObject()["hex"].toString();
        return memory.startsWith(QString::fromLatin1(image(basePid, "host").toHex()));
    }

    QStringList chipLog(const char* name) const {
        QStringList log;
        for (const QJsonValue line : deviceState(name)["chip"].toObject()["log"].toArray())
            log << line.toString();
        return log;
    }

    QTemporaryDir folder;
};
