#include "testsupport/Devices.h"
#include "testsupport/MachineBuilder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class MachineState : public testing::Test {
protected:
    // Runs sonoflash on the scenario with a command line it rejects at once.
    QProcess& runOn(const QByteArray& scenario) {
        QFile file(folder.filePath(QStringLiteral("machine.json")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(scenario);
        file.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SONOFLASH_MACHINE"), file.fileName());
        program.setProcessEnvironment(environment);
        program.start(SONOFLASH_EXECUTABLE, QStringList());
        EXPECT_TRUE(program.waitForFinished(30000));
        return program;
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

TEST_F(MachineState, AScenarioThatCannotBeUsedEndsTheProgramWithItsReason) {
    runOn(R"({"clockSpeed": -1})");
    EXPECT_EQ(program.exitCode(), 70);
    EXPECT_TRUE(program.readAllStandardError().contains("clockSpeed"));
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

    // The lines the tool prints for a state whose "base" chip holds `memory`, given `image`.
    QString verdictOn(const QByteArray& memory, const QByteArray& image) {
        const QJsonObject base{
            {"name", "base"},
            {"violations", QJsonArray{}},
            {"chip", QJsonObject{{"memory", QJsonObject{{"hex", QString(memory.toHex())}}}}}};
        const QJsonObject state{{"services", QJsonObject{{"audiosrv", QJsonObject{}}}},
                                {"devices", QJsonArray{base}}};
        QProcess tool;
        tool.start(MACHINE_STATE_EXECUTABLE, {write("state.json", QJsonDocument(state).toJson()),
                                              "base=" + write("base.bin", image)});
        EXPECT_TRUE(tool.waitForFinished(10000));
        return QString::fromLocal8Bit(tool.readAllStandardOutput());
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

} // namespace
