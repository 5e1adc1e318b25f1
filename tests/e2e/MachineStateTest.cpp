#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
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
    runOn(R"({"stateFile": "state.json", "devices": [{"name": "headset"}]})");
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

} // namespace
