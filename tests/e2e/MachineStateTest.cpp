#include "testsupport/host/TestHost.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/MachineBuilder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString nobodyListens = QStringLiteral("sonoflash-test-nobody-listens");

class MachineState : public testing::Test {
protected:
    // Runs sonoflash on the scenario with `arguments` and waits for it to end.
    QProcess& runOn(const QByteArray& scenario, const QStringList& arguments = {}) {
        QFile file(folder.filePath(QStringLiteral("machine.json")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(scenario);
        file.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SONOFLASH_MACHINE"), file.fileName());
        program.setProcessEnvironment(environment);
        program.start(SONOFLASH_EXECUTABLE, arguments);
        EXPECT_TRUE(program.waitForFinished(30000));
        return program;
    }

    // A full command line for the host behind `commandServer`, with a firmware file that
    // exists or not.
    QStringList commandLine(bool firmwareExists, const QString& commandServer) const {
        const QString firmware = folder.filePath(QStringLiteral("firmware.zip"));
        QFile file(firmware);
        if (firmwareExists)
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        else
            file.remove();
        return {"-host-path",        "\\\\?\\hid#vid_3f2a&pid_0a4f#1",
                "-host-vid",         "3f2a",
                "-host-pid",         "0a4f",
                "-chipManufacturer", "avnera",
                "-firmware",         firmware,
                "-ruvoserver-id",    commandServer,
                "-updserver-id",     uniqueServerName("messages")};
    }

    QTemporaryDir folder;
    QProcess program;
};

TEST_F(MachineState, IsWrittenWhereTheScenarioSaysWhenTheProgramEnds) {
    testsupport::MachineBuilder machine(1);
    machine.settings().stateFile = "state.json";
    machine.add(testsupport::plainDevice("headset", 0, 0));
    runOn(QJsonDocument(machine.scenario()).toJson());
    EXPECT_EQ(program.exitCode(), 255);
    QFile state(folder.filePath(QStringLiteral("state.json")));
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    const QJsonValue device = QJsonDocument::fromJson(state.readAll())["devices"][0];
    EXPECT_EQ(device["name"].toString(), QStringLiteral("headset"));
    EXPECT_TRUE(device["plugged"].toBool());
}

// A good scenario lets the program run on to the host, which is not there.
TEST_F(MachineState, AGoodScenarioLetsTheProgramLookForTheHost) {
    runOn(R"({"clockSpeed": 100, "devices": [{"name": "headset"}]})",
          commandLine(true, nobodyListens));
    EXPECT_EQ(program.exitCode(), 255);
    EXPECT_TRUE(
        program.readAllStandardError().contains("Cannot connect to the host's command server"));
}

// The tool that tells whether a chip's memory holds the bytes of its image, as the image
// builder wrote them.
class MachineStateTool : public testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // The lines the tool prints for a state whose device `name` has `chip`, given the image
    // file `imageFile` that holds `image`.
    QString verdictOn(const QString& name, const QJsonObject& chip, const QString& imageFile,
                      const QByteArray& image) {
        const QJsonObject device{{"name", name}, {"violations", QJsonArray{}}, {"chip", chip}};
        const QJsonObject state{{"services", QJsonObject{{"audiosrv", QJsonObject{}}}},
                                {"devices", QJsonArray{device}}};
        QProcess tool;
        tool.start(MACHINE_STATE_EXECUTABLE, {write("state.json", QJsonDocument(state).toJson()),
                                              name + "=" + write(imageFile, image)});
        EXPECT_TRUE(tool.waitForFinished(10000));
        return QString::fromLocal8Bit(tool.readAllStandardOutput());
    }

    // The same for an Avnera chip "base" that holds `memory`.
    QString verdictOn(const QByteArray& memory, const QByteArray& image) {
        const QJsonObject chip{{"memory", QJsonObject{{"hex", QString(memory.toHex())}}}};
        return verdictOn("base", chip, "base.bin", image);
    }

    QTemporaryDir folder;
};

TEST_F(MachineStateTool, ComparesTheMemoryWithTheImagesBytes) {
    const QByteArray image("\x3b\x00\x0c\x0a", 4);
    EXPECT_TRUE(verdictOn(image + QByteArray(4, '\xff'), image)
                    .contains("base: memory holds its 4-byte image, 0 protocol violations"));
    EXPECT_TRUE(verdictOn(QByteArray("\x3b\x00\x0c\x0b\xff", 5), image)
                    .contains("base: memory does NOT hold its 4-byte image"));
}

// A patch file's S3 records are looked for at their addresses in the Conexant chip's EEPROM.
TEST_F(MachineStateTool, ComparesTheEepromWithThePatchsRecords) {
    const QByteArray patch("S307000000020102F3\r\nS30700000010AABB83\r\nS70500000000FA\r\n");
    const auto verdict = [&](const char* eepromHex) {
        const QJsonObject eeprom{{"0", QJsonObject{{"hex", eepromHex}}}};
        return verdictOn("headset", {{"memories", eeprom}}, "firmware.s37", patch);
    };
    const char* holds = "headset: EEPROM holds its patch's 2 records (4 bytes)";
    EXPECT_TRUE(verdict("ffff0102ffffffffffffffffffffffffaabbff").contains(holds));
    EXPECT_FALSE(verdict("ffff0102ffffffffffffffffffffffffaaccff").contains(holds));
    // The second record lies past the end of this EEPROM.
    EXPECT_FALSE(verdict("ffff0102ff").contains(holds));
}

struct Mistake {
    const char* name;
    const char* scenario;
    const char* reason;
};

void PrintTo(const Mistake& mistake, std::ostream* out) {
    *out << mistake.name;
}

class ScenarioMistakes : public MachineState, public testing::WithParamInterface<Mistake> {};

// A scenario is checked as the program starts, before it looks at its firmware file or for the
// host, and refused with its field and value: whether the firmware file is missing, nobody
// runs the command server, or a host waits there for the program.
TEST_P(ScenarioMistakes, EndTheProgramWithSeventyAndTheReasonAtOnce) {
    TestHost host;
    const struct {
        const char* name;
        QStringList arguments;
    } runs[] = {{"without a firmware file", commandLine(false, host.commandServerName())},
                {"without a command server", commandLine(true, nobodyListens)},
                {"with a host", commandLine(true, host.commandServerName())}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        runOn(GetParam().scenario, run.arguments);
        EXPECT_EQ(program.exitCode(), 70);
        const QByteArray console = program.readAllStandardError();
        EXPECT_TRUE(console.contains(GetParam().reason)) << console.toStdString();
        EXPECT_FALSE(console.contains("host")) << console.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    , ScenarioMistakes,
    testing::Values(
        Mistake{"ClockSpeedBelowZero", R"({"clockSpeed": -1})",
                R"(field "clockSpeed": -1 is not above 0)"},
        Mistake{"VendorIdTooLarge", R"({"devices": [{"name": "headset", "vendorId": "0x10000"}]})",
                R"(device "headset": field "vendorId": "0x10000" is above 65535)"},
        Mistake{"UnknownFaultEffect",
                R"({"devices": [{"faults": [{"effect": "explode", "requests": "write"}]}]})",
                R"(field "effect": "explode" is not one of fail, refuse, stall)"},
        Mistake{"UnknownChip", R"({"devices": [{"chip": {"kind": "toaster"}}]})",
                R"(field "kind": "toaster" is not one of echo-register, avnera)"},
        Mistake{"AvneraWithoutProtocolReports", R"({"devices": [{"chip": {"kind": "avnera"}}]})",
                "at least 263 bytes"},
        Mistake{"NotJson", R"({"clockSpeed": 1,)", "machine.json: not a JSON object"}),
    [](const auto& info) { return info.param.name; });

} // namespace
