#include "sim/scenario/Scenario.h"
#include "tests/e2e/WirelessSetRun.h"
#include "testsupport/machine/HidAccess.h"
#include "tools/sfs-image/ImageFileWriter.h"
#include "tools/sfs-image/StandardSfsImage.h"

#include <QJsonDocument>

#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr unsigned headsetPid = testsupport::headsetProductId;
const QString absentHeadsetPath = QStringLiteral("\\\\?\\hid#vid_3f2a&pid_0a4f#absent");

Bytes counting(std::size_t count, int start) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = std::uint8_t((start + int(i)) % 251);
    return bytes;
}

// The file's data, where it goes in the EEPROM, and the device type the file is signed for.
struct PatchData {
    std::uint32_t address = 0;
    Bytes bytes;
    char deviceType = '2';

    // What the EEPROM holds from `address` on: the data, then the signature record.
    QByteArray written() const {
        QByteArray expected(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        return expected + "CX" + deviceType;
    }
};

struct ConexantCase {
    const char* name;
    // The headset's chip; none for a headset that is not there.
    std::optional<testsupport::ConexantChipSetup> chip;
    // The headset is a CX20805 instead, whose flash is to be left as it was.
    bool cx20805 = false;
    // The S37 file's EEPROM layout names these IDs.
    std::uint16_t fileVendorId = testsupport::orvaneVendorId;
    std::uint16_t fileProductId = testsupport::headsetProductId;
    PatchData data;
    // The device leaves the bus once its chip has handled this many reports.
    std::optional<int> unplugAfterReports;
    // The firmware file is an SFS image instead.
    bool sfsImage = false;
    // A client target beside the host.
    bool withClient = false;
    // The host names a path under which no device appears, though the headset is there.
    bool absentPath = false;
    // The line of the file's first data record starts with a zero byte.
    bool zeroByteLine = false;
    // The code of the "FlashingError: " line; none when the update succeeds.
    std::optional<int> error;
    // The host's "Finished: " lines.
    QString finished = "Finished: success";
    int finishedLines = 1;
    // The EEPROM holds the data afterwards, and is erased after it.
    bool patched = false;
    // What sonoflash's console shows.
    const char* console = "";
};

void PrintTo(const ConexantCase& c, std::ostream* out) {
    *out << c.name;
}

// A chip of `kind` whose EEPROM starts with `eepromHeader` and is blank elsewhere.
testsupport::ConexantChipSetup chip(const char* kind, Bytes eepromHeader) {
    testsupport::ConexantChipSetup setup;
    setup.kind = kind;
    setup.memories[0].blocks = {{0, std::move(eepromHeader)}};
    return setup;
}

// A valid 64 KiB EEPROM.
testsupport::ConexantChipSetup cx2070x() {
    return chip("cx2070x", {0x4C, 0x08});
}

const PatchData fourKiB{0x800, counting(4096, 7)};
// Named rather than written in the cases: GCC 12 at -O2 takes a patch's bytes built in the
// cases' initializer list for uninitialised.
const PatchData cx2076xPatch{0x300, counting(1024, 3), '5'};
const PatchData cx20562Patch{0x300, counting(100, 0), '1'};
const PatchData quarterKiB{0x800, counting(256, 1)};
constexpr int cx20805FlashSize = 0x10000;
const QString refused = "Finished: Error: 2";

class ConexantUpdate : public WirelessSetRun, public testing::WithParamInterface<ConexantCase> {
protected:
    ConexantUpdate() { chipManufacturer = "conexant"; }

    void writeHeadset(const ConexantCase& c, double clockSpeed = 50) {
        testsupport::MachineBuilder machine(clockSpeed);
        machine.settings().stateFile = "state.json";
        if (c.cx20805) {
            machine.add(testsupport::cx20805Device(
                "headset", {{"flash", testsupport::flashContents(cx20805FlashSize)}}));
            machine.addEndpoint(testsupport::headsetDefault(L"hs", L"Orvane Headset One"));
        }
        if (c.chip) {
            testsupport::DeviceEntry headset = testsupport::conexantDevice("headset", *c.chip);
            if (c.unplugAfterReports)
                headset.setup.unplugAfterReports = *c.unplugAfterReports;
            machine.add(std::move(headset));
            machine.addEndpoint(testsupport::headsetDefault(L"hs", L"Orvane Headset One"));
        }
        machine.addService({.name = L"audiosrv", .stopUs = 300'000, .startUs = 300'000});
        machine.addEndpoint({.id = L"rt", .name = L"Realtek High Definition Audio"});
        writeMachine(machine);
    }

    void writeFirmware(const ConexantCase& c) {
        if (c.sfsImage) {
            firmwareFile = folder.filePath("firmware.sfs");
            ASSERT_TRUE(writeImageFile(firmwareFile.toStdString(),
                                       buildStandardSfsImage(SfsImageOptions{}).bytes));
            return;
        }
        ASSERT_TRUE(writeS37Patch(c.fileVendorId, c.fileProductId, c.data.address, c.data.bytes,
                                  c.data.deviceType));
        if (c.zeroByteLine)
            startDataLineWithAZeroByte(c.data.address);
    }

    // The record line for `address`: "S3", its count, then the address in eight digits.
    void startDataLineWithAZeroByte(std::uint32_t address) const {
        QFile file(firmwareFile);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray text = file.readAll();
        const qsizetype record =
            text.indexOf(QByteArray::number(address, 16).rightJustified(8, '0').toUpper());
        ASSERT_GT(record, 0);
        text.insert(text.lastIndexOf('\n', record) + 1, '\0');
        ASSERT_TRUE(file.seek(0) && file.write(text) == text.size());
    }

    QStringList targets(const ConexantCase& c) const {
        const QString path = present(c) && !c.absentPath ? pathOf(headsetPid) : absentHeadsetPath;
        QStringList options = target("host", headsetPid, path);
        if (c.withClient)
            options += target("client", headsetPid + 1, absentHeadsetPath);
        return options;
    }

    static bool present(const ConexantCase& c) { return c.chip || c.cx20805; }

    QByteArray eeprom(const char* device = "headset") const {
        const QJsonObject chip = end().chip(device);
        const QString hex = chip["memories"]["0"]["hex"].toString();
        return QByteArray::fromHex(hex.toLatin1());
    }
};

// The oracle is the PC afterwards: the chip's EEPROM, no frame the chip could not take, the
// audio service running again and the default endpoints back.
TEST_P(ConexantUpdate, EndsWithTheChipAndThePcInTheirExpectedState) {
    const ConexantCase& c = GetParam();
    writeHeadset(c);
    writeFirmware(c);
    const HostRun run = runHost(targets(c));
    ASSERT_EQ(run.exitCode, c.error || c.finished == refused ? 1 : 0)
        << run.output.toStdString() << run.console.toStdString();
    EXPECT_TRUE(run.output.contains("sonoflash exited with code 0")) << run.output.toStdString();
    EXPECT_EQ(count(run.messages, "stderr: FlashingError: "), c.error ? 1 : 0);
    if (c.error) {
        EXPECT_TRUE(run.messages.contains(
            QStringLiteral("stderr: FlashingError: %1 %2").arg(headsetPid).arg(*c.error)))
            << run.output.toStdString();
    }
    EXPECT_EQ(count(run.messages, "Finished: "), c.finishedLines) << run.output.toStdString();
    EXPECT_TRUE(run.messages.contains(c.finished)) << run.output.toStdString();
    EXPECT_TRUE(run.console.contains(c.console)) << run.console.toStdString();
    const bool started = c.finished != refused && c.error != 2;
    EXPECT_EQ(run.messages.contains(QStringLiteral("ProgressRange: %1 0 100").arg(headsetPid)),
              started && c.error != 3);

    if (c.patched) {
        EXPECT_TRUE(run.messages.contains(QStringLiteral("Progress: %1 0").arg(headsetPid)));
        EXPECT_TRUE(run.messages.contains(QStringLiteral("Progress: %1 100").arg(headsetPid)));
        const QByteArray memory = eeprom();
        const QByteArray expected = c.data.written();
        EXPECT_EQ(memory.mid(c.data.address, expected.size()), expected);
        const qsizetype after = c.data.address + expected.size();
        EXPECT_EQ(memory.mid(after), QByteArray(memory.size() - after, char(0xFF)));
    } else if (c.chip) {
        // A run that did not report success left the EEPROM without the patch.
        const QByteArray expected = c.data.written();
        EXPECT_NE(eeprom().mid(c.data.address, expected.size()), expected);
    }
    if (c.cx20805) {
        // Only blocks that are not erased show.
        const QJsonObject flash = end().chip("headset")["flash"].toObject();
        EXPECT_EQ(flash["size"].toInt(), cx20805FlashSize);
        EXPECT_EQ(flash["blocks"].toArray(), QJsonArray());
    }
    if (present(c)) {
        EXPECT_EQ(deviceState("headset")["violations"].toArray().size(), 0)
            << QJsonDocument(deviceState("headset")["violations"].toArray()).toJson().toStdString();
    }
    const QJsonObject state = finalState();
    EXPECT_EQ(state["services"]["audiosrv"]["state"].toString(), "running");
    EXPECT_EQ(state["services"]["audiosrv"]["stopControls"].toInt(), c.finished == refused ? 0 : 1);
    EXPECT_EQ(state["audio"]["defaults"], state["audio"]["initialDefaults"]);
}

INSTANTIATE_TEST_SUITE_P(
    , ConexantUpdate,
    testing::Values(
        ConexantCase{.name = "Cx2070x", .chip = cx2070x(), .data = fourKiB, .patched = true},
        ConexantCase{.name = "Cx2076x",
                     .chip = chip("cx2076x", {0x4C, 0x05}),
                     .data = cx2076xPatch,
                     .patched = true},
        ConexantCase{
            .name = "Cx20562", .chip = chip("cx20562", {}), .data = cx20562Patch, .patched = true},
        // Only the product ID differs: the vendor's file fits.
        ConexantCase{.name = "FileOfTheSameVendor",
                     .chip = cx2070x(),
                     .fileProductId = 0x0B00,
                     .data = quarterKiB,
                     .patched = true},
        ConexantCase{.name = "FileForAnotherProduct",
                     .chip = cx2070x(),
                     .fileVendorId = 0x1234,
                     .fileProductId = 0x5678,
                     .data = fourKiB,
                     .error = 2,
                     .finished = "Finished: were some errors"},
        ConexantCase{.name = "AbsentDevice",
                     .data = fourKiB,
                     .error = 3,
                     .finished = "Finished: were some errors",
                     .finishedLines = 2},
        // Another headset of the same IDs is not the one the host named.
        ConexantCase{.name = "PathOfAnAbsentDevice",
                     .chip = cx2070x(),
                     .data = fourKiB,
                     .absentPath = true,
                     .error = 3,
                     .finished = "Finished: were some errors",
                     .finishedLines = 2},
        // A line that is no record is an error, whatever its first byte: none is skipped.
        ConexantCase{.name = "LineStartingWithAZeroByte",
                     .chip = cx2070x(),
                     .data = fourKiB,
                     .zeroByteLine = true,
                     .finished = refused},
        ConexantCase{.name = "DeviceLeavesMidPatch",
                     .chip = cx2070x(),
                     .data = fourKiB,
                     .unplugAfterReports = 60,
                     .error = 406,
                     .finished = "Finished: were some errors",
                     .finishedLines = 2,
                     .console = "FAILED to handle patch file (error: Device read error )\n"
                                "FAILURE Upgrade firmware : (Device read error) "},
        // A CX20805 takes SFS images, but the updater's file is a patch file.
        ConexantCase{
            .name = "SfsImageForACx20805", .cx20805 = true, .sfsImage = true, .finished = refused},
        ConexantCase{
            .name = "PatchFileForACx20805",
            .cx20805 = true,
            .data = fourKiB,
            .error = 406,
            .finished = "Finished: were some errors",
            .finishedLines = 2,
            .console =
                "FAILED to start upgrade (error: Incompatible patch file (conflict with EEPROM "
                "size) )"},
        ConexantCase{.name = "ClientTarget",
                     .chip = cx2070x(),
                     .data = fourKiB,
                     .withClient = true,
                     .finished = refused}),
    [](const auto& info) { return info.param.name; });

// A CX2070x update started, and the host polling until the chip is being written.
class ConexantUpdateUnderWay : public ConexantUpdate {
protected:
    void SetUp() override {
        ConexantUpdate::SetUp();
        writeHeadset(c);
        writeFirmware(c);
        ASSERT_TRUE(startSonoflash(sonoflash, host, targets(c)));
        host.sendCommand("start");
        // The progress reaches the host while the chip is being written.
        received =
            host.pollUntil(QStringLiteral("Progress: %1 10").arg(headsetPid).toUtf8(), 30000);
        ASSERT_FALSE(
            received.contains(QStringLiteral("Progress: %1 100").arg(headsetPid).toUtf8()));
    }

    // The chip holds the patch whole, and the PC is as it was found.
    void expectPatchedAndThePcAsFound() const {
        const QByteArray expected = c.data.written();
        EXPECT_EQ(eeprom().mid(c.data.address, expected.size()), expected);
        EXPECT_EQ(deviceState("headset")["violations"].toArray().size(), 0);
        const QJsonObject state = finalState();
        EXPECT_EQ(state["services"]["audiosrv"]["state"].toString(), "running");
        EXPECT_EQ(state["services"]["audiosrv"]["stopControls"].toInt(), 1);
        EXPECT_EQ(state["audio"]["defaults"], state["audio"]["initialDefaults"]);
    }

    const ConexantCase c{.name = "UnderWay", .chip = cx2070x(), .data = fourKiB};
    TestHost host;
    QProcess sonoflash;
    QList<QByteArray> received;
};

// "abort" while the EEPROM is being written: the chip is finished all the same, and the program
// ends with abort's code once the PC is as it was.
TEST_F(ConexantUpdateUnderWay, AnAbortLetsTheChipBeFinished) {
    host.sendCommand("abort");
    ASSERT_TRUE(sonoflash.waitForFinished(30000));
    EXPECT_EQ(sonoflash.exitCode(), 254);
    expectPatchedAndThePcAsFound();
}

// The update holds the controller's thread while it writes the chip: a "start" that comes
// meanwhile is ignored there and then, never run as a second update once the first has ended.
TEST_F(ConexantUpdateUnderWay, AStartIsIgnored) {
    host.sendCommand("start");
    received += host.pollUntil("Finished: ", 30000);
    EXPECT_TRUE(received.contains("Finished: success"));
    EXPECT_TRUE(received.contains(R"(stderr: Warning: An update is in progress; "start" ignored)"));
    host.sendCommand("close");
    ASSERT_TRUE(sonoflash.waitForFinished(30000));
    EXPECT_EQ(sonoflash.exitCode(), 0);
    expectPatchedAndThePcAsFound();
}

// The CX20562 is restarted after its patch. When the device leaves before the restart
// can be written, the chip still holds the patch: the update stands, and the console shows why
// the old firmware still runs.
TEST_F(ConexantUpdate, ARestartThatFailsLeavesTheUpdateStandingAndIsShown) {
    ConexantCase c{.name = "RestartFails", .chip = chip("cx20562", {}), .data = cx20562Patch};
    writeHeadset(c);
    writeFirmware(c);
    ASSERT_EQ(runHost(targets(c)).exitCode, 0);
    ASSERT_EQ(end().chip("headset")["restarts"].toInt(), 1);
    // The same run again, the device gone just before the restart's report.
    c.unplugAfterReports = deviceState("headset")["reports"].toInt() - 1;
    writeHeadset(c);
    const HostRun run = runHost(targets(c));
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.messages.contains("Finished: success"));
    EXPECT_EQ(count(run.messages, "stderr: FlashingError: "), 0);
    EXPECT_TRUE(run.console.contains("FAILED to restart device (error: "))
        << run.console.toStdString();
    EXPECT_EQ(end().chip("headset")["restarts"].toInt(), 0);
    EXPECT_EQ(eeprom().mid(c.data.address, c.data.written().size()), c.data.written());
}

// The HID paths under which the scenario's devices of these IDs appear, in the system's order.
QStringList pathsOf(const QString& scenario, std::uint16_t vendorId, std::uint16_t productId) {
    const QString ids = QStringLiteral("vid_%1&pid_%2")
                            .arg(vendorId, 4, 16, QLatin1Char('0'))
                            .arg(productId, 4, 16, QLatin1Char('0'));
    QStringList paths;
    for (const std::wstring& path : testsupport::hidPaths(*sim::Scenario::load(scenario))) {
        if (QString::fromStdWString(path).contains(ids))
            paths << QString::fromStdWString(path);
    }
    return paths;
}

void addAudio(testsupport::MachineBuilder& machine) {
    machine.addEndpoint(testsupport::headsetDefault(L"hs", L"Orvane Headset One"));
    machine.addService({.name = L"audiosrv", .stopUs = 300'000, .startUs = 300'000});
}

// Two headsets of the same IDs, told apart by their serial numbers: the one at the host's path,
// the twin listed second, is written, and the other is left as it was.
TEST_F(ConexantUpdate, TheHeadsetAtTheHostsPathIsTheOneWritten) {
    testsupport::MachineBuilder machine(50);
    machine.settings().stateFile = "state.json";
    for (const char* name : {"headset", "twin"})
        machine.add(testsupport::withOwnSerial(testsupport::conexantDevice(name, cx2070x())));
    addAudio(machine);
    writeMachine(machine);
    const ConexantCase c{.name = "Second", .data = fourKiB};
    writeFirmware(c);
    const QStringList paths = pathsOf(scenarioPath(), testsupport::orvaneVendorId, headsetPid);
    ASSERT_EQ(paths.size(), 2);

    const HostRun run = runHost(target("host", headsetPid, paths[1]));
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString() << run.console.toStdString();
    EXPECT_TRUE(run.messages.contains("Finished: success"));
    const QByteArray expected = c.data.written();
    EXPECT_EQ(eeprom("twin").mid(c.data.address, expected.size()), expected);
    const QByteArray untouched = eeprom("headset");
    EXPECT_EQ(untouched.mid(2), QByteArray(untouched.size() - 2, char(0xFF)));
    for (const char* name : {"headset", "twin"})
        EXPECT_EQ(deviceState(name)["violations"].toArray().size(), 0) << name;
    const QJsonObject state = finalState();
    EXPECT_EQ(state["services"]["audiosrv"]["state"].toString(), "running");
    EXPECT_EQ(state["audio"]["defaults"], state["audio"]["initialDefaults"]);
}

// A CX20562, and a CX2070x that presents itself like one, restart before they can answer the
// write that restarts them: the update stands, and no failure is shown.
TEST_F(ConexantUpdate, ARestartTheChipCarriesOutIsNoFailure) {
    const struct {
        const char* name;
        testsupport::ConexantChipSetup chip;
        std::uint16_t vendorId;
        std::uint16_t productId;
        PatchData data;
    } cases[] = {
        {"Cx20562",
         chip("cx20562", {}),
         testsupport::orvaneVendorId,
         headsetPid,
         {0x300, counting(100, 0), '1'}},
        {"Cx2070xLikeACx20562",
         cx2070x(),
         testsupport::likeCx20562VendorId,
         testsupport::likeCx20562ProductId,
         {0x300, counting(100, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::MachineBuilder machine(50);
        machine.settings().stateFile = "state.json";
        machine.add(testsupport::conexantDevice("headset", c.chip, c.vendorId, c.productId));
        addAudio(machine);
        writeMachine(machine);
        ASSERT_TRUE(writeS37Patch(c.vendorId, c.productId, c.data.address, c.data.bytes,
                                  c.data.deviceType));
        const QStringList paths = pathsOf(scenarioPath(), c.vendorId, c.productId);
        ASSERT_EQ(paths.size(), 1);

        const HostRun run =
            runHost({"-host-path", paths[0], "-host-vid", QString::number(c.vendorId, 16),
                     "-host-pid", QString::number(c.productId, 16)});
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.messages.contains("Finished: success"));
        EXPECT_FALSE(run.console.contains("FAILED to restart")) << run.console.toStdString();
        EXPECT_EQ(end().chip("headset")["restarts"].toInt(), 1);
        EXPECT_EQ(eeprom().mid(c.data.address, c.data.written().size()), c.data.written());
        EXPECT_EQ(deviceState("headset")["violations"].toArray().size(), 0);
    }
}

} // namespace
