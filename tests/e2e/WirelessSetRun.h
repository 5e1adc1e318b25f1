#pragma once

#include "testsupport/host/TestHost.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/Endpoints.h"
#include "testsupport/machine/FinalState.h"
#include "testsupport/machine/MachineBuilder.h"
#include "tools/avnera-package/AvneraImageBuilder.h"
#include "tools/avnera-package/AvneraPackageWriter.h"
#include "tools/avnera-package/HexImageText.h"
#include "tools/s37-patch/S37PatchBuilder.h"

#include <QJsonArray>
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

// One Avnera device of the set; `chip` adds fields to its chip.
inline testsupport::DeviceEntry setDevice(const char* name, unsigned pid, int chipId,
                                          const char* role, QJsonObject chip = {}) {
    chip.insert("chipId", chipId);
    chip.insert("revision", 3);
    chip.insert("role", role);
    return testsupport::avneraDevice(name, testsupport::orvaneVendorId, quint16(pid), chip);
}

// A HID path under which no device appears.
inline const QString absentBasePath = QStringLiteral("\\\\?\\hid#vid_3f2a&pid_0a4f#absent");

// A wireless set on a simulated PC, a package for it, and the runs of a host against them.
class WirelessSetRun : public testing::Test {
protected:
    // The set on a machine whose clock runs `clockSpeed` times faster than real time, with the
    // audio service (stopping and starting in 300 ms), the headset's endpoint as the default
    // for every role and a built-in one; tests change it before they write it.
    static testsupport::MachineBuilder wirelessSet(double clockSpeed) {
        testsupport::MachineBuilder machine(clockSpeed);
        machine.settings().stateFile = "state.json";
        machine.add(setDevice("base", basePid, 12, "host"));
        machine.add(setDevice("headset", headsetPid, 13, "client"));
        machine.addService({.name = L"audiosrv", .stopUs = 300'000, .startUs = 300'000});
        machine.addEndpoint(testsupport::headsetDefault(L"hs", L"Orvane Headset One"));
        machine.addEndpoint({.id = L"rt", .name = L"Realtek High Definition Audio"});
        return machine;
    }
    static sim::ServiceSetup& audioService(testsupport::MachineBuilder& machine) {
        return machine.settings().services.services.front();
    }

    void writeMachine(const testsupport::MachineBuilder& machine) {
        ASSERT_TRUE(machine.writeScenario(scenarioPath()));
    }
    void writeMachine(double clockSpeed) { writeMachine(wirelessSet(clockSpeed)); }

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
        return targets + QStringList{"-chipManufacturer", chipManufacturer, "-firmware",
                                     firmwareFile.isEmpty() ? packagePath() : firmwareFile};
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

    testsupport::FinalState end() const {
        return testsupport::FinalState::read(folder.filePath("state.json"));
    }
    QJsonObject finalState() const { return end().json(); }
    QJsonObject deviceState(const char* name) const { return end().device(name); }

    static int count(const QStringList& messages, const QString& prefix) {
        return int(std::count_if(messages.begin(), messages.end(),
                                 [&](const QString& m) { return m.startsWith(prefix); }));
    }

    // The base's memory holds its image.
    bool baseProgrammed() const {
        return end().memoryHex("base").startsWith(
            QString::fromLatin1(image(basePid, "host").toHex()));
    }

    QStringList chipLog(const char* name) const { return end().chipLog(name); }

    // Makes the run's firmware an S37 patch file: `bytes` at `address`, then the signature of
    // `deviceType`, with a layout naming the device it is for.
    bool writeS37Patch(std::uint16_t vendorId, std::uint16_t productId, std::uint32_t address,
                       const std::vector<std::uint8_t>& bytes, char deviceType = '2') {
        firmwareFile = folder.filePath("firmware.s37");
        S37LayoutBlock layout;
        layout.vendorId = vendorId;
        layout.productId = productId;
        return S37PatchBuilder()
            .recordBytes(32)
            .layout(layout)
            .data(address, bytes)
            .deviceSignature(deviceType, address + std::uint32_t(bytes.size()))
            .write(firmwareFile.toStdString());
    }

    QTemporaryDir folder;
    // What the runs name on sonoflash's command line: the wireless set's package by default.
    QString chipManufacturer = "avnera";
    QString firmwareFile;
};
